#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Saving a whole file as opening it for output would, on this system (FileWriter), with the
// reasons of a refusal in the program's words: see FileSystem::writeFileReplacing for what
// holds. Paths are bytes; an empty entry of `keep` or `notInside` names nothing.
namespace PosixSaveFile {

std::optional<qsizetype> write(const QByteArray& path, const QByteArray& bytes,
                               const QList<QByteArray>& keep,
                               const QList<QByteArray>& notInside = {});

}  // namespace PosixSaveFile
