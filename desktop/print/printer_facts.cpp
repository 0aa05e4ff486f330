/*
 * Looks up one printer by name through Qt and copies what it reports into a plain value, so the
 * caller keeps no Qt printer object. Each call asks Qt again.
 */
#include "desktop/print/printer_facts.h"

#include <QPageSize>
#include <QPrinterInfo>

namespace {

PrinterFacts::State stateOf(QPrinter::PrinterState state)
{
    switch (state) {
    case QPrinter::Idle:
        return PrinterFacts::State::Idle;
    case QPrinter::Active:
        return PrinterFacts::State::Active;
    case QPrinter::Aborted:
        return PrinterFacts::State::Aborted;
    case QPrinter::Error:
        return PrinterFacts::State::Error;
    }
    // Reached only for a value outside the four cases, which then counts as idle.
    return PrinterFacts::State::Idle;
}

}  // namespace

std::optional<PrinterFacts> PrinterFactsReader::read(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QPrinterInfo printer = QPrinterInfo::printerInfo(name);
    if (printer.isNull())
        return std::nullopt;
    PrinterFacts facts;
    // The name comes from the printer found, not from the argument.
    facts.name = printer.printerName();
    facts.description = printer.description();
    facts.location = printer.location();
    facts.model = printer.makeAndModel();
    facts.state = stateOf(printer.state());
    facts.isDefault = printer.isDefault();
    facts.paper = printer.defaultPageSize().name();
    return facts;
}
