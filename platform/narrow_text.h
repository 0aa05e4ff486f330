#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Text in the locale's own narrow code set (UTF-8, CP1251, ...), the form in which text
// leaves the program as text. The C and POSIX locales count as UTF-8.
//
// encode and decode serve texts shown to the user (titles, prompts, face names): a
// character the code set lacks becomes '?'. Paths and the mapping list file go through the
// exact forms below, which never replace anything.
namespace NarrowText {
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);
// The text of a narrow buffer up to its first NUL (all of it when it holds none).
QString decodeUpToNul(const QByteArray& buffer);
// The narrow form of a text, cut at a character boundary to at most `room` bytes.
QByteArray encodeCut(const QString& text, qsizetype room);
// The exact narrow form of a text: escaped bytes (see PathBytes) as the bytes they stand for;
// none when a character is missing from the code set.
std::optional<QByteArray> encodeText(const QString& text);
// encodeText for a path that must come back as the same text: also none when the narrow form
// would read back as another text. The same conversion as PathBytes::encode.
std::optional<QByteArray> encodePath(const QString& path);
// The text of a narrow path; a byte the code set does not define is kept as an escape. The same
// conversion as PathBytes::decode.
QString decodePath(QByteArrayView bytes);
// decodePath of a narrow buffer up to its first NUL (all of it when it holds none).
QString decodePathUpToNul(const QByteArray& buffer);
// The code set in use, as the C library names it ("UTF-8", "CP1251", ...).
QByteArray codeSet();
// Whether that code set is taken as UTF-8 (the C/POSIX locale's ASCII included).
bool codeSetIsUtf8();
}  // namespace NarrowText
