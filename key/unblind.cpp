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
#include <type_traits>
#include <vector>

namespace {

// The offsets serve copying and the value serves matching: the raw field "a""b"c has the value
// a"bc.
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

// Reads the records of the table with `dialect`, handing each to `onRecord` (the same object
// each time, its fields' values filled only when `values` is set) until it returns false, where
// it returns a bool; false when a quoted field is not closed (`openLine` then tells where it
// starts).
// The table's one byte-at-a-time scanner: split into calls, its inner loop would pay for them
// on every byte.
template <typename OnRecord>
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool scanTable(const QByteArray& table, Dialect dialect, int* openLine, bool values,
               OnRecord&& onRecord)
{
    const char delimiter = dialect.delimiter;
    const qsizetype size = table.size();
    qsizetype pos = dialect.from;
    int line = 1;
    Record record;
    while (pos < size) {
        record.fields.clear();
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
                        return false;
                    }
                    if (values)
                        field.value += QByteArrayView(table).sliced(from, quote - from);
                    if (quote + 1 < size && table[quote + 1] == '"') {
                        if (values)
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
            while (pos < size && table[pos] != delimiter && table[pos] != '\n' &&
                   !(table[pos] == '\r' && pos + 1 < size && table[pos + 1] == '\n'))
                ++pos;
            if (values && field.quoted)
                field.value += QByteArrayView(table).sliced(rest, pos - rest);
            else if (values)  // the table's own bytes: records live no longer than the table
                field.value = QByteArray::fromRawData(table.constData() + rest, pos - rest);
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
        if constexpr (std::is_same_v<decltype(onRecord(record)), bool>) {
            if (!onRecord(record))
                break;
        } else {
            onRecord(record);
        }
    }
    return true;
}

// How well one delimiter splits the table.
struct DelimiterTrial {
    char delimiter = ',';
    bool consistent = false;  // every record has the same number of fields, more than one
    qsizetype fields = 0;
    qsizetype split = 0;  // records of more than one field
    qsizetype widest = 0;  // the most fields of a record
};

// The table tried with each of tab, semicolon and comma; the ones whose quotes all close. Only
// the counts are kept: the records of one delimiter are read again once it is chosen.
[[nodiscard]] QList<DelimiterTrial> tryDelimiters(const QByteArray& table, qsizetype from)
{
    QList<DelimiterTrial> trials;
    int openLine = 0;
    for (const char delimiter : {'\t', ';', ','}) {
        qsizetype fields = -1;
        bool consistent = true;
        qsizetype split = 0;
        qsizetype widest = 0;
        const bool closed =
            scanTable(table, {from, delimiter}, &openLine, false, [&](const Record& record) {
                widest = std::max(widest, record.fields.size());
                if (record.start == record.end)
                    return;
                if (record.fields.size() > 1)
                    ++split;
                if (fields < 0)
                    fields = record.fields.size();
                else if (fields != record.fields.size())
                    consistent = false;
            });
        if (!closed)
            continue;
        trials.append({delimiter, consistent && fields > 1, fields, split, widest});
    }
    if (trials.isEmpty())
        throw KeyError(KeyTexts::tr("The table cannot be read: the quoted field of line %1 is "
                                    "never closed.")
                           .arg(openLine));
    return trials;
}

// The one that gives every record the same number of fields, the most fields first; else the
// one that splits the most records; else the comma.
[[nodiscard]] DelimiterTrial bestTrial(const QList<DelimiterTrial>& trials)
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
    return trials[best];
}

bool validUtf8(const QByteArray& bytes)
{
    const QString text = PathBytes::decodeUtf8(bytes);
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return PathBytes::isEscape(c.unicode()); });
}

// The table, how its bytes read as text and split into records. The records are read again
// for each pass over them rather than kept.
struct Table {
    const QByteArray& bytes;
    bool utf8 = true;
    Dialect dialect;
    Record first;
    qsizetype widest = 0;  // the most fields of a record

    // Hands each record to `onRecord` (the same object each time) with its index.
    template <typename OnRecord>
    void forEach(OnRecord&& onRecord) const
    {
        int openLine = 0;
        qsizetype index = 0;
        scanTable(bytes, dialect, &openLine, true,
                  [&](const Record& record) { onRecord(record, index++); });
    }

    [[nodiscard]] QString text(const QByteArray& value) const
    {
        if (std::all_of(value.cbegin(), value.cend(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return QString::fromLatin1(value);  // ASCII reads alike in every code set here
        return utf8 ? PathBytes::decodeUtf8(value) : NarrowText::decodePath(value);
    }
    // The header of column `column`: the first record's field, empty past its last.
    [[nodiscard]] QString header(qsizetype column) const
    {
        return column < first.fields.size() ? text(first.fields[column].value) : QString();
    }
};

[[nodiscard]] Table readTable(const QByteArray& bytes)
{
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const qsizetype from = bom ? 3 : 0;
    const DelimiterTrial best = bestTrial(tryDelimiters(bytes, from));
    Table table {bytes, bom || validUtf8(bytes), {from, best.delimiter}, {}, best.widest};
    bool any = false;
    int openLine = 0;
    scanTable(bytes, table.dialect, &openLine, true, [&](const Record& record) {
        table.first = record;
        any = true;
        return false;
    });
    if (!any)
        throw KeyError(KeyTexts::tr("The table is empty."));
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
        constexpr qsizetype kForms = 8;
        if (m_table.utf8)
            m_bytes.reserve(key.rows().size() * kForms);
        else
            m_texts.reserve(key.rows().size() * kForms);
        for (int index = 0; index < key.rows().size(); ++index) {
            const KeyRow& row = key.rows()[index];
            const QString copy = KeyOutput::shown(row.copy);
            // The path as a table of ours writes it: bytes that are not text escaped.
            const QString written = QString::fromUtf8(KeyOutput::tableUtf8(copy));
            const QString number = QString::number(row.number);
            const QString digits = number.rightJustified(4, u'0');
            insert(number, {index, false});
            for (const QString& form : {copy, copy.chopped(extension.size()), digits,
                                        digits + extension, number + extension})
                insert(form, {index, true});
            if (written != copy) {
                insert(written, {index, true});
                insert(written.chopped(extension.size()), {index, true});
            }
        }
    }
    [[nodiscard]] Match match(const Field& field) const
    {
        // A UTF-8 table is looked up by its bytes, which read as one text only.
        return m_table.utf8 ? m_bytes.value(field.value) : m_texts.value(m_table.text(field.value));
    }
    // The key row the record's field in `column` names; -1 for none.
    [[nodiscard]] int rowOf(const Record& record, qsizetype column) const
    {
        return column < record.fields.size() ? match(record.fields[column]).row : -1;
    }

private:
    void insert(const QString& form, Match match)
    {
        if (!m_table.utf8) {
            m_texts.insert(form, match);
        } else if (const std::optional<QByteArray> bytes = PathBytes::encodeUtf8(form)) {
            m_bytes.insert(*bytes, match);
        }
    }

    const Table& m_table;
    QHash<QString, Match> m_texts;
    QHash<QByteArray, Match> m_bytes;
};

// The column --column gives: a header of the first record, else a number from 1.
[[nodiscard]] qsizetype namedColumn(const Table& table, const QString& column)
{
    const Record& first = table.first;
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

[[nodiscard]] ColumnCounts countNames(const Table& table, const CopyNames& names, qsizetype keyRows)
{
    // Per column, whether each row of the key is named, in any form and in a strong one.
    const qsizetype columns = table.widest;
    std::vector<unsigned char> named(static_cast<size_t>(columns * keyRows), 0);
    ColumnCounts counts {QList<qsizetype>(columns, 0), QList<qsizetype>(columns, 0)};
    table.forEach([&](const Record& record, qsizetype /*index*/) {
        for (qsizetype column = 0; column < record.fields.size(); ++column) {
            const Match match = names.match(record.fields[column]);
            if (match.row < 0)
                continue;
            unsigned char& seen = named[static_cast<size_t>(column * keyRows + match.row)];
            const unsigned char now = seen | 1U | (match.strong ? 2U : 0U);
            counts.named[column] += (seen & 1U) == 0 ? 1 : 0;
            counts.strong[column] += (now & 2U) != 0 && (seen & 2U) == 0 ? 1 : 0;
            seen = now;
        }
    });
    return counts;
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
    for (const Field& field : table.first.fields)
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
    const QByteArray& bytes = table.bytes;
    const char delimiter = table.dialect.delimiter;
    const bool hasHeader = names.rowOf(table.first, column) < 0;
    const QByteArray header = sourceHeader(table);
    QList<bool> named(key.rows().size(), false);
    std::vector<std::optional<QByteArray>> sources(static_cast<size_t>(key.rows().size()));
    Unblind::Result out;
    out.table.reserve(bytes.size() + bytes.size() / 2);
    out.table += bytes.left(table.first.start);
    table.forEach([&](const Record& record, qsizetype index) {
        if (column >= record.fields.size() || record.start == record.end) {
            if (column >= record.fields.size() && !record.blank())
                out.unmatched.append({record.line, QString()});
            out.table += QByteArrayView(bytes).sliced(record.start, record.next - record.start);
            return;
        }
        const Field& field = record.fields[column];
        QByteArray value;
        if (index == 0 && hasHeader) {
            value = header;
        } else if (const int row = names.rowOf(record, column); row >= 0) {
            named[row] = true;
            std::optional<QByteArray>& source = sources[static_cast<size_t>(row)];
            if (!source) {
                const QByteArray& raw = key.rows()[row].source;
                source = table.utf8 ? KeyOutput::tableUtf8(KeyOutput::shown(raw)) : raw;
            }
            value = *source;
        } else if (!record.blank()) {
            out.unmatched.append({record.line, table.text(field.value)});
        }
        out.table += QByteArrayView(bytes).sliced(record.start, field.end - record.start);
        out.table += delimiter;
        out.table += KeyOutput::csvField(value, delimiter, field.quoted);
        out.table += QByteArrayView(bytes).sliced(field.end, record.next - field.end);
    });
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
    const ColumnCounts counts = countNames(read, names, key.rows().size());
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
    read.forEach([&](const Record& record, qsizetype /*index*/) {
        QStringList row;
        for (const Field& field : record.fields)
            row.append(read.text(field.value));
        rows.append(row);
    });
    return rows;
}

}  // namespace Unblind
