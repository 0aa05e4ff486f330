/*
 * Finds the column of a results table that names the key's copies and splices a source field in
 * after it. run() settles the encoding, lets detect() parse the table once per candidate
 * delimiter, and indexes the names a copy can go by. It then picks the column and walks the
 * records to build the output. Records and fields keep byte offsets into the input, and the output
 * is made of slices between those offsets, so untouched bytes are copied and not written anew.
 */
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
#include <QStringList>

#include <algorithm>

namespace {

// The offsets serve copying and the value serves matching: the raw field "a""b"c has the value
// a"bc.
struct Field {
    qsizetype start = 0;  // the raw field, quotes included: [start, end)
    qsizetype end = 0;
    bool quoted = false;
    QByteArray value;
};

// Each record's next is the following one's start, so the slices [start, next) cover the table
// from the dialect's start without gaps. A quoted field may hold line breaks, so line can grow by
// more than one between records.
struct Record {
    qsizetype start = 0;
    qsizetype end = 0;  // before the line break
    qsizetype next = 0;  // after it
    int line = 0;
    QList<Field> fields;

    // True for an empty line and also for one with only delimiters, such as ",,". Such rows are
    // not reported as unmatched.
    bool blank() const
    {
        return std::all_of(fields.cbegin(), fields.cend(),
                           [](const Field& f) { return f.value.isEmpty(); });
    }
};

// Where the records start (after a byte-order mark) and what separates their fields.
struct Dialect {
    qsizetype from = 0;
    char delimiter = ',';
};

// The records of the table with `dialect`; none when a quoted field is not closed (`openLine`
// then tells where it starts).
std::optional<QList<Record>> parseTable(const QByteArray& t, Dialect dialect, int* openLine)
{
    const char delimiter = dialect.delimiter;
    QList<Record> records;
    const qsizetype n = t.size();
    qsizetype pos = dialect.from;
    int line = 1;
    while (pos < n) {
        Record r;
        r.start = pos;
        r.line = line;
        // One field per turn. A delimiter at the very end of the text still leads to another turn,
        // so "a," has two fields, the second empty.
        for (;;) {
            Field f;
            f.start = pos;
            if (pos < n && t[pos] == '"') {
                f.quoted = true;
                qsizetype i = pos + 1;
                for (;;) {
                    const qsizetype q = t.indexOf('"', i);
                    // The record may already span several lines, so the line feeds between its
                    // start and this field are added to its first line.
                    if (q < 0) {
                        *openLine = line +
                            static_cast<int>(std::count(t.cbegin() + r.start, t.cbegin() + f.start,
                                                        '\n'));
                        return std::nullopt;
                    }
                    f.value += QByteArrayView(t).sliced(i, q - i);
                    // A doubled quote stands for one quote in the value and the field goes on; any
                    // other quote closes it.
                    if (q + 1 < n && t[q + 1] == '"') {
                        f.value += '"';
                        i = q + 2;
                        continue;
                    }
                    pos = q + 1;
                    break;
                }
            }
            // The bytes up to the delimiter or the line break, after a closing quote too,
            // belong to the field as they are.
            const qsizetype rest = pos;
            // A CR without an LF is no line break, so it stays in the field.
            while (pos < n && t[pos] != delimiter && lineBreakAt(t, pos) == 0)
                ++pos;
            f.value += QByteArrayView(t).sliced(rest, pos - rest);
            f.end = pos;
            r.fields.append(std::move(f));
            if (pos < n && t[pos] == delimiter) {
                ++pos;
                continue;
            }
            break;
        }
        r.end = pos;
        pos += lineBreakAt(t, pos);
        r.next = pos;
        line += static_cast<int>(std::count(t.cbegin() + r.start, t.cbegin() + r.next, '\n'));
        records.append(std::move(r));
    }
    return records;
}

struct Parsed {
    char delimiter = ',';
    QList<Record> records;
};

// Tab, semicolon or comma: the one that gives every record the same number of fields (more
// than one), the most fields first; else the one that splits the most records.
Parsed detect(const QByteArray& t, qsizetype from)
{
    // One delimiter's parse with its score. fields is the count in the first record that is not an
    // empty line, or -1 when there is none.
    struct Option {
        char delimiter;
        QList<Record> records;
        bool consistent;
        qsizetype fields;
        qsizetype split;
    };
    QList<Option> options;
    int openLine = 0;
    for (const char d : {'\t', ';', ','}) {
        // A quote opens a field only at the field's start, so the delimiter decides which quotes
        // count: a;"b is unclosed with a semicolon but plain text with a comma. A delimiter that
        // leaves a quote open is dropped, and the table is refused only when all three do.
        std::optional<QList<Record>> records = parseTable(t, {from, d}, &openLine);
        if (!records)
            continue;
        qsizetype fields = -1;
        bool consistent = true;
        qsizetype split = 0;
        for (const Record& r : std::as_const(*records)) {
            // Empty lines have one field under any delimiter and would make every choice look
            // inconsistent.
            if (r.start == r.end)
                continue;
            if (r.fields.size() > 1)
                ++split;
            if (fields < 0)
                fields = r.fields.size();
            else if (fields != r.fields.size())
                consistent = false;
        }
        options.append({d, std::move(*records), consistent && fields > 1, fields, split});
    }
    if (options.isEmpty())
        throw KeyError(KeyTexts::tr("The table cannot be read: the quoted field of line %1 is "
                                    "never closed.")
                           .arg(openLine));
    // Both comparisons are strict, so a tie goes to the earlier delimiter: "a;b,c" gives two
    // fields with semicolon and with comma, and semicolon wins.
    const Option* best = nullptr;
    for (const Option& o : std::as_const(options)) {
        if (o.consistent && (!best || o.fields > best->fields))
            best = &o;
    }
    if (!best) {
        for (const Option& o : std::as_const(options)) {
            if (o.split > 0 && (!best || o.split > best->split))
                best = &o;
        }
    }
    // Nothing splits the table, so it has a single column. Comma is then preferred, as the new
    // field still needs a delimiter before it.
    if (!best) {
        best = &options.back();
        for (const Option& o : std::as_const(options)) {
            if (o.delimiter == ',')
                best = &o;
        }
    }
    return {best->delimiter, best->records};
}

// Decodes the whole text and looks for the escapes that stand for bytes that are not UTF-8; one is
// enough to read the table in the locale's code set.
bool validUtf8(const QByteArray& t)
{
    const QString text = PathBytes::decodeUtf8(t);
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return PathBytes::isEscape(c.unicode()); });
}

}  // namespace

namespace Unblind {

Result run(const KeyFile& key, const QByteArray& t, const std::optional<QString>& column)
{
    // A byte-order mark settles the encoding without a check. Its three bytes are kept out of the
    // first field, where they would spoil the match with a header.
    const bool bom = t.startsWith("\xEF\xBB\xBF");
    const bool utf8 = bom || validUtf8(t);
    const auto text = [utf8](const QByteArray& bytes) {
        return utf8 ? PathBytes::decodeUtf8(bytes) : NarrowText::decodePath(bytes);
    };
    Parsed parsed = detect(t, bom ? 3 : 0);
    const QList<Record>& records = parsed.records;
    if (records.isEmpty())
        throw KeyError(KeyTexts::tr("The table is empty."));

    // Every form of a copy's name, to its row. A bare number (no leading zeros, no extension)
    // is a weak match: a column of small scores holds such numbers too.
    struct Match {
        int row = -1;
        bool strong = false;
    };
    QHash<QString, Match> names;
    const QString extension = u'.' + KeyOutput::shown(key.extension());
    for (int i = 0; i < key.rows().size(); ++i) {
        const KeyRow& row = key.rows()[i];
        const QString copy = KeyOutput::shown(row.copy);
        const QString digits = QString::number(row.number).rightJustified(4, u'0');
        const QString number = QString::number(row.number);
        // The weak form goes in first so that a strong form with the same text replaces it: 7
        // gives a weak "7" and a strong "0007", while 1234 gives "1234" for both and ends up
        // strong.
        names.insert(number, {i, false});
        for (const QString& form :
             {copy, copy.chopped(extension.size()), digits, digits + extension, number + extension})
            names.insert(form, {i, true});
    }
    // An unknown name yields a default Match, whose row is -1; rowOf() gives the same for a record
    // too short to have the column.
    const auto matchOf = [&](const Field& f) { return names.value(text(f.value)); };
    const auto rowOf = [&](const Record& r, qsizetype col) {
        return col < r.fields.size() ? matchOf(r.fields[col]).row : -1;
    };

    // Rows may differ in length, so the longest sets the range of columns. It is at least 1, since
    // every record has a field.
    qsizetype widest = 0;
    for (const Record& r : records)
        widest = std::max(widest, r.fields.size());
    const Record& first = records.front();
    qsizetype col = -1;
    if (column) {
        // Headers are tried before numbers, so a column headed "2" wins over the second column. Of
        // equal headers the leftmost is taken.
        for (qsizetype j = 0; j < first.fields.size() && col < 0; ++j) {
            if (text(first.fields[j].value) == *column)
                col = j;
        }
        bool isNumber = false;
        const qsizetype number = column->toLongLong(&isNumber);
        if (col < 0 && isNumber && number >= 1 && number <= widest && !column->startsWith(u'+'))
            col = number - 1;
        if (col < 0) {
            QStringList headers;
            for (const Field& f : first.fields)
                headers.append(u'"' + text(f.value) + u'"');
            throw KeyError(
                KeyTexts::tr("The table has no column \"%1\": its header is %2 and it has "
                             "%3 columns.")
                    .arg(*column, headers.join(QStringLiteral(", ")), QString::number(widest)));
        }
    } else {
        // Copies named, each counted once: a column of small scores names few of them often.
        // Names in a strong form rank first; bare numbers count only where no column has any.
        QList<QSet<int>> named(widest);
        QList<QSet<int>> strong(widest);
        for (const Record& r : records) {
            for (qsizetype j = 0; j < r.fields.size(); ++j) {
                if (const Match m = matchOf(r.fields[j]); m.row >= 0) {
                    named[j].insert(m.row);
                    if (m.strong)
                        strong[j].insert(m.row);
                }
            }
        }
        const auto sizes = [](const QList<QSet<int>>& sets) {
            QList<qsizetype> out;
            for (const QSet<int>& rows : sets)
                out.append(rows.size());
            return out;
        };
        // One strong name anywhere sets the bare numbers aside: a column with a single "0007"
        // beats one with fifty different bare numbers.
        const QList<qsizetype> strongCounts = sizes(strong);
        const bool anyStrong = *std::max_element(strongCounts.cbegin(), strongCounts.cend()) > 0;
        const QList<qsizetype> counts = anyStrong ? strongCounts : sizes(named);
        const qsizetype most = *std::max_element(counts.cbegin(), counts.cend());
        if (most == 0)
            throw KeyError(KeyTexts::tr("No column of the table holds names of the key's copies; "
                                        "choose the column with --column."));
        const auto header = [&](qsizetype j) {
            return j < first.fields.size() ? text(first.fields[j].value) : QString();
        };
        // a is the leftmost column with the highest count and b the next one with the same count,
        // or widest when there is none. Counts of 0, 3, 3 give a = 1 and b = 2, reported as
        // columns 2 and 3.
        const qsizetype a = std::find(counts.cbegin(), counts.cend(), most) - counts.cbegin();
        const qsizetype b =
            std::find(counts.cbegin() + a + 1, counts.cend(), most) - counts.cbegin();
        if (b < widest) {
            throw KeyError(KeyTexts::tr("Columns %1 (\"%2\") and %3 (\"%4\") both hold %5 names of "
                                        "copies; choose one with --column.")
                               .arg(QString::number(a + 1), header(a), QString::number(b + 1),
                                    header(b), QString::number(most)));
        }
        // Here even a smaller count is a rival: with counts 5 and 2 the choice is left to the
        // user. The message names the fullest rival, the two in table order.
        if (!anyStrong) {
            // Bare numbers alone: another column that holds such numbers may be the names.
            qsizetype other = -1;
            for (qsizetype j = 0; j < widest; ++j) {
                if (j != a && counts[j] > 0 && (other < 0 || counts[j] > counts[other]))
                    other = j;
            }
            if (other >= 0) {
                const qsizetype x = std::min(a, other);
                const qsizetype y = std::max(a, other);
                throw KeyError(
                    KeyTexts::tr("Columns %1 (\"%2\") and %3 (\"%4\") both hold "
                                 "numbers of copies; choose one with --column.")
                        .arg(QString::number(x + 1), header(x), QString::number(y + 1), header(y)));
            }
        }
        col = a;
    }
    // A first row that names a copy is data and gets its source like the others; otherwise its new
    // field is the column's title.
    const bool header = rowOf(first, col) < 0;

    Result out;
    const char d = parsed.delimiter;
    out.table.reserve(t.size() + t.size() / 2);
    // Puts back the byte-order mark, if any, that parsing skipped.
    out.table += t.left(first.start);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        // These rows are copied whole. A row too short for the column is reported if it holds any
        // text; an empty line must not gain a delimiter.
        if (col >= r.fields.size() || r.start == r.end) {
            if (col >= r.fields.size() && !r.blank())
                out.unmatched.append({r.line, QString()});
            out.table += QByteArrayView(t).sliced(r.start, r.next - r.start);
            continue;
        }
        const Field& f = r.fields[col];
        QByteArray value;
        if (i == 0 && header) {
            value = QByteArrayLiteral("source");
        } else if (const int row = rowOf(r, col); row >= 0) {
            const QByteArray& source = key.rows()[row].source;
            // A UTF-8 table takes the source in its shown form so that the output stays UTF-8;
            // otherwise the path's own bytes go in.
            value = utf8 ? KeyOutput::utf8(KeyOutput::shown(source)) : source;
        } else if (!r.blank()) {
            // The row still gets an empty new field, which keeps the later columns aligned.
            out.unmatched.append({r.line, text(f.value)});
        }
        // f.end lies before the next delimiter or line break, so the new field slips in between:
        // a;0007;x becomes a;0007;source;x, with the copy's own source in that place.
        out.table += QByteArrayView(t).sliced(r.start, f.end - r.start);
        out.table += d;
        out.table += KeyOutput::csvField(value, d, f.quoted);
        out.table += QByteArrayView(t).sliced(f.end, r.next - f.end);
    }
    return out;
}

}  // namespace Unblind
