#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Saving a whole file as opening it for output would, on this system: see
// FileSystem::writeFileReplacing for what holds. Paths are bytes; an empty entry of `keep`
// (a path that has no bytes) names no file.
namespace PosixSaveFile {

std::optional<qsizetype> write(const QByteArray& path, const QByteArray& bytes,
                               const QList<QByteArray>& keep);

}  // namespace PosixSaveFile
