#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A results table saved by a spreadsheet program as a workbook (.xlsx or .ods), read as the
// values of one sheet: text as text, a number as the sheet's own number (the shortest text that
// reads back as it), a formula as its last result. Formulas and formatting are not read.
namespace SheetFile {

enum class Format { Xlsx, Ods };

// Whether `bytes` start as a ZIP archive, as every workbook does.
[[nodiscard]] bool isZip(const QByteArray& bytes);
// The workbook format of `bytes`; none for text or any other file.
[[nodiscard]] std::optional<Format> formatOf(const QByteArray& bytes);

// The rows of the first sheet, or of the sheet named `sheet`; empty cells at the end of a row
// and empty rows at the end are left out. Throws KeyError when the workbook cannot be read or
// has no such sheet.
[[nodiscard]] QList<QStringList> read(const QByteArray& bytes, Format format,
                                      const std::optional<QString>& sheet);

// The rows as a CSV table (UTF-8, RFC 4180, CR LF): every field quoted, every row as wide as
// the widest, so that the comma alone splits it.
[[nodiscard]] QByteArray csv(const QList<QStringList>& rows);

// The rows as the bytes of an .xlsx workbook of one sheet: a text that is the shortest form of
// a number as that number, every other as text. Throws KeyError when it cannot be made.
[[nodiscard]] QByteArray xlsx(const QList<QStringList>& rows);

}  // namespace SheetFile
