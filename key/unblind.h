#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class KeyFile;

// Joins a results table to a key: the same table with one new column "source" right after the
// column of copy names, every other byte as it was (delimiter, quoting, line ends, byte-order
// mark, encoding). Where a header already holds "source", the new one is "source_2" (or the
// first of "source_3", "source_4"... that no header holds).
namespace Unblind {

struct Unmatched {
    int line = 0;  // line of the table on which the row starts (1-based)
    QString value;  // the name as the table has it; empty for a row without one
};

// A column that names more copies than the one --column gave: most likely the names.
struct BetterColumn {
    qsizetype column = 0;  // 0-based
    QString header;
    qsizetype names = 0;  // copies it names
    qsizetype given = 0;  // copies the given column names
};

struct Result {
    QByteArray table;
    QList<Unmatched> unmatched;
    QList<int> missing;  // indexes of the key's rows that no row of the table names
    std::optional<BetterColumn> betterColumn;
};

// The table: CSV or TSV (comma, semicolon or tab, found from the table), RFC 4180 quoting,
// CR LF or LF, UTF-8 with or without a byte-order mark or the locale's code set. `column` is
// a header or a 1-based number; without it, the column whose values name the most copies
// (each copy counted once) in a strong form: any form but a bare number, which counts only
// where no column holds a strong form, and then only when no other column holds one too.
// A value names a row when it is the copy's path or file name, its four digits or its number
// without leading zeros, with or without the extension. Throws KeyError when no column can be
// chosen or the table cannot be read.
Result run(const KeyFile& key, const QByteArray& table, const std::optional<QString>& column);

// The fields of a table as run() reads it (its delimiter, quoting and encoding found alike), as
// text. Throws KeyError when it cannot be read.
[[nodiscard]] QList<QStringList> cells(const QByteArray& table);

}  // namespace Unblind
