#pragma once

#include <QByteArray>
#include <QString>

// Text in the locale's own narrow code set (UTF-8, CP1251, ...), the form in which text
// leaves the program as text. Characters the code set lacks become '?'.
namespace NarrowText {
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);
// The text of a narrow buffer up to its first NUL (all of it when it holds none).
QString decodeUpToNul(const QByteArray& buffer);
// The narrow form of a text, cut at a character boundary to at most `room` bytes.
QByteArray encodeCut(const QString& text, qsizetype room);
// The code set in use, as the C library names it ("UTF-8", "CP1251", ...).
QByteArray codeSet();
}  // namespace NarrowText
