#pragma once

#include <QString>

#include <optional>

// What the property sheet of a printer shows, read from the print system; plain values, so
// that the sheet itself needs no printing library.
struct PrinterFacts {
    enum class State { Idle, Active, Aborted, Error };

    QString name;
    QString description;
    QString location;
    QString model;  // make and model, as its driver describes it
    State state = State::Idle;
    bool isDefault = false;
    QString paper;  // the default page size's name
};

namespace PrinterFactsReader {
// The installed printer of that name; nullopt for an empty name or one not installed.
std::optional<PrinterFacts> read(const QString& name);
}  // namespace PrinterFactsReader
