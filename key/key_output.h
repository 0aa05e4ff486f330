#pragma once

#include <QByteArray>
#include <QString>

// How the key companion turns bytes into text and back where it shows or writes text.
namespace KeyOutput {
// The text of a path's bytes in the locale's code set, every byte kept (as an escape where
// the code set does not define it).
QString shown(const QByteArray& path);
// A text in the locale's code set for the terminal; escaped bytes as the bytes they stand for.
QByteArray local(const QString& text);
// A name for one line of a report: CR and LF as \r and \n.
QString oneLine(QString text);
// A text as UTF-8 for a table: a byte that is not text (its escape) as "%" and two upper-case
// hex digits ("%FF"), and a "%" that two hex digits follow as "%25", so that the table is UTF-8
// throughout and every byte reads back: each "%" and two hex digits as that byte.
[[nodiscard]] QByteArray tableUtf8(const QString& text);
// One field of a CSV table (RFC 4180): quoted when it holds the delimiter, a quote or a line
// break, or when `quote` asks for it.
QByteArray csvField(const QByteArray& value, char delimiter = ',', bool quote = false);
}  // namespace KeyOutput
