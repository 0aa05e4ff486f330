#include "key/unblind.h"

#include "key/key_error.h"
#include "key/key_file.h"
#include "key/key_output.h"
#include "key/key_texts.h"
#include "key/line_break.h"
#include "platform/narrow_text.h"
#include "platform/path_bytes.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

struct Field {
    qsizetype start = 0;  // the raw field, quotes included: [start, end)
    qsizetype end = 0;
    bool quoted = false;
    QByteArray value;
};

struct Record {
    qsizetype start = 0;
    qsizetype end = 0;  // before the line break
    qsizetype next = 0;  // after it
    int line = 0;
    QList<Field> fields;

    [[nodiscard]] bool blank() const
    {
        return std::all_of(fields.cbegin(), fields.cend(),
                           [](const Field& field) { return field.value.isEmpty(); });
    }
};

// Where the records start (after a byte-order mark) and what separates their fields.
struct Dialect {
    qsizetype from = 0;
    char delimiter = ',';
};

// The records of the table with `dialect`; none when a quoted field is not closed (`openLine`
// then tells where it starts).
std::optional<QList<Record>> parseTable(const QByteArray& table, Dialect dialect, int* openLine)
{
    const char delimiter = dialect.delimiter;
    QList<Record> records;
    const qsizetype size = table.size();
    qsizetype pos = dialect.from;
    int line = 1;
    while (pos < size) {
        Record record;
        record.start = pos;
        record.line = line;
        for (;;) {
            Field field;
            field.start = pos;
            if (pos < size && table[pos] == '"') {
                field.quoted = true;
                qsizetype from = pos + 1;
                for (;;) {
                    const qsizetype quote = table.indexOf('"', from);
                    if (quote < 0) {
                        *openLine = line +
                            static_cast<int>(std::count(table.cbegin() + record.start,
                                                        table.cbegin() + field.start, '\n'));
                        return std::nullopt;
                    }
                    field.value += QByteArrayView(table).sliced(from, quote - from);
                    if (quote + 1 < size && table[quote + 1] == '"') {
                        field.value += '"';
                        from = quote + 2;
                        continue;
                    }
                    pos = quote + 1;
                    break;
                }
            }
            // The bytes up to the delimiter or the line break, after a closing quote too,
            // belong to the field as they are.
            const qsizetype rest = pos;
            while (pos < size && table[pos] != delimiter && lineBreakAt(table, pos) == 0)
                ++pos;
            field.value += QByteArrayView(table).sliced(rest, pos - rest);
            field.end = pos;
            record.fields.append(std::move(field));
            if (pos < size && table[pos] == delimiter) {
                ++pos;
                continue;
            }
            break;
        }
        record.end = pos;
        pos += lineBreakAt(table, pos);
        record.next = pos;
        line += static_cast<int>(
            std::count(table.cbegin() + record.start, table.cbegin() + record.next, '\n'));
        records.append(std::move(record));
    }
    return records;
}

// The table read with one delimiter, and how well it splits.
struct DelimiterTrial {
    char delimiter = ',';
    QList<Record> records;
    bool consistent = false;  // every record has the same number of fields, more than one
    qsizetype fields = 0;
    qsizetype split = 0;  // records of more than one field
};

// The table read with each of tab, semicolon and comma; the ones whose quotes all close.
[[nodiscard]] QList<DelimiterTrial> tryDelimiters(const QByteArray& table, qsizetype from)
{
    QList<DelimiterTrial> trials;
    int openLine = 0;
    for (const char delimiter : {'\t', ';', ','}) {
        std::optional<QList<Record>> records = parseTable(table, {from, delimiter}, &openLine);
        if (!records)
            continue;
        qsizetype fields = -1;
        bool consistent = true;
        qsizetype split = 0;
        for (const Record& record : std::as_const(*records)) {
            if (record.start == record.end)
                continue;
            if (record.fields.size() > 1)
                ++split;
            if (fields < 0)
                fields = record.fields.size();
            else if (fields != record.fields.size())
                consistent = false;
        }
        trials.append({delimiter, std::move(*records), consistent && fields > 1, fields, split});
    }
    if (trials.isEmpty())
        throw KeyError(KeyTexts::tr("The table cannot be read: the quoted field of line %1 is "
                                    "never closed.")
                           .arg(openLine));
    return trials;
}

// The one that gives every record the same number of fields, the most fields first; else the
// one that splits the most records; else the comma.
[[nodiscard]] DelimiterTrial bestTrial(QList<DelimiterTrial> trials)
{
    qsizetype best = -1;
    for (qsizetype index = 0; index < trials.size(); ++index) {
        if (trials[index].consistent && (best < 0 || trials[index].fields > trials[best].fields))
            best = index;
    }
    for (qsizetype index = 0; best < 0 && index < trials.size(); ++index) {
        if (trials[index].split > 0 &&
            std::none_of(trials.cbegin(), trials.cend(), [&](const DelimiterTrial& other) {
                return other.split > trials[index].split;
            }))
            best = index;
    }
    if (best < 0) {
        best = trials.size() - 1;
        for (qsizetype index = 0; index < trials.size(); ++index) {
            if (trials[index].delimiter == ',')
                best = index;
        }
    }
    return std::move(trials[best]);
}

bool validUtf8(const QByteArray& bytes)
{
    const QString text = PathBytes::decodeUtf8(bytes);
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return PathBytes::isEscape(c.unicode()); });
}

// The table split into records, and how its bytes read as text.
struct Table {
    const QByteArray& bytes;
    bool utf8 = true;
    char delimiter = ',';
    QList<Record> records;
    qsizetype widest = 0;  // the most fields of a record

    [[nodiscard]] QString text(const QByteArray& value) const
    {
        return utf8 ? PathBytes::decodeUtf8(value) : NarrowText::decodePath(value);
    }
    // The header of column `column`: the first record's field, empty past its last.
    [[nodiscard]] QString header(qsizetype column) const
    {
        const Record& first = records.front();
        return column < first.fields.size() ? text(first.fields[column].value) : QString();
    }
};

[[nodiscard]] Table readTable(const QByteArray& bytes)
{
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    Table table {bytes, bom || validUtf8(bytes), ',', {}, 0};
    DelimiterTrial trial = bestTrial(tryDelimiters(bytes, bom ? 3 : 0));
    table.delimiter = trial.delimiter;
    table.records = std::move(trial.records);
    if (table.records.isEmpty())
        throw KeyError(KeyTexts::tr("The table is empty."));
    for (const Record& record : std::as_const(table.records))
        table.widest = std::max(table.widest, record.fields.size());
    return table;
}

// A key row a value names. A bare number (no leading zeros, no extension) is a weak match: a
// column of small scores holds such numbers too.
struct Match {
    int row = -1;
    bool strong = false;
};

// Every form of every copy's name, to its row of the key.
class CopyNames {
public:
    CopyNames(const KeyFile& key, const Table& table) : m_table(table)
    {
        const QString extension = u'.' + KeyOutput::shown(key.extension());
        for (int index = 0; index < key.rows().size(); ++index) {
            const KeyRow& row = key.rows()[index];
            const QString copy = KeyOutput::shown(row.copy);
            // The path as a table of ours writes it: bytes that are not text escaped.
            const QString written = QString::fromUtf8(KeyOutput::tableUtf8(copy));
            const QString number = QString::number(row.number);
            const QString digits = number.rightJustified(4, u'0');
            m_names.insert(number, {index, false});
            for (const QString& form :
                 {copy, copy.chopped(extension.size()), written, written.chopped(extension.size()),
                  digits, digits + extension, number + extension})
                m_names.insert(form, {index, true});
        }
    }
    [[nodiscard]] Match match(const Field& field) const
    {
        return m_names.value(m_table.text(field.value));
    }
    // The key row the record's field in `column` names; -1 for none.
    [[nodiscard]] int rowOf(const Record& record, qsizetype column) const
    {
        return column < record.fields.size() ? match(record.fields[column]).row : -1;
    }

private:
    const Table& m_table;
    QHash<QString, Match> m_names;
};

// The column --column gives: a header of the first record, else a number from 1.
[[nodiscard]] qsizetype namedColumn(const Table& table, const QString& column)
{
    const Record& first = table.records.front();
    for (qsizetype index = 0; index < first.fields.size(); ++index) {
        if (table.text(first.fields[index].value) == column)
            return index;
    }
    bool isNumber = false;
    const qsizetype number = column.toLongLong(&isNumber);
    if (isNumber && number >= 1 && number <= table.widest && !column.startsWith(u'+'))
        return number - 1;
    QStringList headers;
    for (const Field& field : first.fields)
        headers.append(u'"' + table.text(field.value) + u'"');
    throw KeyError(
        KeyTexts::tr("The table has no column \"%1\": its header is %2 and it has "
                     "%3 columns.")
            .arg(column, headers.join(QStringLiteral(", ")), QString::number(table.widest)));
}

// For each column, how many copies its values name, each copy counted once (a column of small
// scores names few of them often): in every form, and in a strong form.
struct ColumnCounts {
    QList<qsizetype> named;
    QList<qsizetype> strong;
};

[[nodiscard]] ColumnCounts countNames(const Table& table, const CopyNames& names)
{
    QList<QSet<int>> named(table.widest);
    QList<QSet<int>> strong(table.widest);
    for (const Record& record : table.records) {
        for (qsizetype column = 0; column < record.fields.size(); ++column) {
            if (const Match match = names.match(record.fields[column]); match.row >= 0) {
                named[column].insert(match.row);
                if (match.strong)
                    strong[column].insert(match.row);
            }
        }
    }
    const auto sizes = [](const QList<QSet<int>>& sets) {
        QList<qsizetype> out;
        for (const QSet<int>& rows : sets)
            out.append(rows.size());
        return out;
    };
    return {sizes(named), sizes(strong)};
}

// The column that names the most copies: names in a strong form rank first; bare numbers count
// only where no column has any, and then only in one column.
[[nodiscard]] qsizetype bestColumn(const Table& table, const ColumnCounts& counts)
{
    const bool anyStrong = *std::max_element(counts.strong.cbegin(), counts.strong.cend()) > 0;
    const QList<qsizetype>& ranked = anyStrong ? counts.strong : counts.named;
    const qsizetype most = *std::max_element(ranked.cbegin(), ranked.cend());
    if (most == 0)
        throw KeyError(KeyTexts::tr("No column of the table holds names of the key's copies; "
                                    "choose the column with --column."));
    const qsizetype best = std::find(ranked.cbegin(), ranked.cend(), most) - ranked.cbegin();
    const qsizetype tied =
        std::find(ranked.cbegin() + best + 1, ranked.cend(), most) - ranked.cbegin();
    if (tied < table.widest) {
        throw KeyError(KeyTexts::tr("Columns %1 (\"%2\") and %3 (\"%4\") both hold %5 names of "
                                    "copies; choose one with --column.")
                           .arg(QString::number(best + 1), table.header(best),
                                QString::number(tied + 1), table.header(tied),
                                QString::number(most)));
    }
    if (anyStrong)
        return best;
    // Bare numbers alone: another column that holds such numbers may be the names.
    qsizetype other = -1;
    for (qsizetype column = 0; column < table.widest; ++column) {
        if (column != best && ranked[column] > 0 && (other < 0 || ranked[column] > ranked[other]))
            other = column;
    }
    if (other >= 0) {
        const qsizetype left = std::min(best, other);
        const qsizetype right = std::max(best, other);
        throw KeyError(KeyTexts::tr("Columns %1 (\"%2\") and %3 (\"%4\") both hold "
                                    "numbers of copies; choose one with --column.")
                           .arg(QString::number(left + 1), table.header(left),
                                QString::number(right + 1), table.header(right)));
    }
    return best;
}

// "source", else "source_2", "source_3"...: the first that no header of the table holds.
[[nodiscard]] QByteArray sourceHeader(const Table& table)
{
    QSet<QString> headers;
    for (const Field& field : table.records.front().fields)
        headers.insert(table.text(field.value));
    QByteArray header = QByteArrayLiteral("source");
    for (int suffix = 2; headers.contains(QString::fromLatin1(header)); ++suffix)
        header = "source_" + QByteArray::number(suffix);
    return header;
}

// The column, other than `given`, that names the most copies where that is more than `given`
// names.
[[nodiscard]] std::optional<Unblind::BetterColumn>
betterThan(const Table& table, const ColumnCounts& counts, qsizetype given)
{
    std::optional<Unblind::BetterColumn> better;
    const qsizetype givenNames = given < counts.named.size() ? counts.named[given] : 0;
    for (qsizetype column = 0; column < counts.named.size(); ++column) {
        const qsizetype names = counts.named[column];
        if (column != given && names > givenNames && (!better || names > better->names))
            better = Unblind::BetterColumn {column, table.header(column), names, givenNames};
    }
    return better;
}

// The table with the source of each row's copy after `column`; every other byte as it was.
[[nodiscard]] Unblind::Result joinSources(const KeyFile& key, const Table& table,
                                          const CopyNames& names, qsizetype column)
{
    const QList<Record>& records = table.records;
    const QByteArray& bytes = table.bytes;
    const bool hasHeader = names.rowOf(records.front(), column) < 0;
    QList<bool> named(key.rows().size(), false);
    Unblind::Result out;
    out.table.reserve(bytes.size() + bytes.size() / 2);
    out.table += bytes.left(records.front().start);
    for (qsizetype index = 0; index < records.size(); ++index) {
        const Record& record = records[index];
        if (column >= record.fields.size() || record.start == record.end) {
            if (column >= record.fields.size() && !record.blank())
                out.unmatched.append({record.line, QString()});
            out.table += QByteArrayView(bytes).sliced(record.start, record.next - record.start);
            continue;
        }
        const Field& field = record.fields[column];
        QByteArray value;
        if (index == 0 && hasHeader) {
            value = sourceHeader(table);
        } else if (const int row = names.rowOf(record, column); row >= 0) {
            named[row] = true;
            const QByteArray& source = key.rows()[row].source;
            value = table.utf8 ? KeyOutput::tableUtf8(KeyOutput::shown(source)) : source;
        } else if (!record.blank()) {
            out.unmatched.append({record.line, table.text(field.value)});
        }
        out.table += QByteArrayView(bytes).sliced(record.start, field.end - record.start);
        out.table += table.delimiter;
        out.table += KeyOutput::csvField(value, table.delimiter, field.quoted);
        out.table += QByteArrayView(bytes).sliced(field.end, record.next - field.end);
    }
    for (int row = 0; row < named.size(); ++row) {
        if (!named[row])
            out.missing.append(row);
    }
    return out;
}

// The byte-order marks of UTF-16, as a spreadsheet's "Unicode text" starts.
struct Utf16Form {
    QByteArrayView mark;
    QStringConverter::Encoding encoding;
};
const std::array<Utf16Form, 2> kUtf16Forms {
    {{"\xFF\xFE", QStringConverter::Utf16LE}, {"\xFE\xFF", QStringConverter::Utf16BE}}};

[[nodiscard]] Unblind::Result joinTable(const KeyFile& key, const QByteArray& table,
                                        const std::optional<QString>& column)
{
    const Table read = readTable(table);
    const CopyNames names(key, read);
    const ColumnCounts counts = countNames(read, names);
    const qsizetype chosen = column ? namedColumn(read, *column) : bestColumn(read, counts);
    Unblind::Result out = joinSources(key, read, names, chosen);
    if (column)
        out.betterColumn = betterThan(read, counts, chosen);
    return out;
}

// The table's bytes as run() reads them: UTF-16 as UTF-8, its mark and form kept aside.
struct TableBytes {
    QByteArray bytes;
    std::optional<Utf16Form> utf16;
};

[[nodiscard]] TableBytes tableBytes(const QByteArray& table)
{
    for (const Utf16Form& form : kUtf16Forms) {
        if (!table.startsWith(form.mark))
            continue;
        QStringDecoder decode(form.encoding, QStringConverter::Flag::Stateless);
        const QString text = decode(QByteArrayView(table).sliced(form.mark.size()));
        if (decode.hasError() || table.size() % 2 != 0)
            throw KeyError(KeyTexts::tr("The table cannot be read: it starts as UTF-16 text but "
                                        "is not UTF-16 throughout."));
        return {text.toUtf8(), form};
    }
    return {table, std::nullopt};
}

}  // namespace

namespace Unblind {

Result run(const KeyFile& key, const QByteArray& table, const std::optional<QString>& column)
{
    const TableBytes read = tableBytes(table);
    Result out = joinTable(key, read.bytes, column);
    if (read.utf16) {
        // Written back in the table's own form, its mark first.
        QStringEncoder encode(read.utf16->encoding);
        out.table = read.utf16->mark.toByteArray() + encode(QString::fromUtf8(out.table));
    }
    return out;
}

QList<QStringList> cells(const QByteArray& table)
{
    const TableBytes bytes = tableBytes(table);
    const Table read = readTable(bytes.bytes);
    QList<QStringList> rows;
    for (const Record& record : read.records) {
        QStringList row;
        for (const Field& field : record.fields)
            row.append(read.text(field.value));
        rows.append(row);
    }
    return rows;
}

}  // namespace Unblind
