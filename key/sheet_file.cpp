/*
 * Turns spreadsheets into rows of text and rows of text back into .xlsx or CSV bytes. formatOf()
 * tells the two readable formats apart, and read() then takes one of two paths: an .xlsx goes
 * through the orcus import filter, which calls back into CellFactory and its CellSheet objects,
 * while an .ods has its content.xml parsed by OdsContent. Both paths pick one sheet, by name or
 * else the first, and trim the empty cells and rows at its ends. Numbers pass through numberText()
 * on the way in, and xlsx() uses the same function to decide which texts become number cells.
 */
#include "key/sheet_file.h"

#include "key/input_file.h"
#include "key/key_error.h"
#include "key/key_output.h"
#include "key/key_texts.h"

#include <orcus/format_detection.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/sax_ns_parser.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/xml_namespace.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <array>
#include <charconv>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The most rows and columns a sheet of a spreadsheet program holds; repeats past them are
// dropped rather than kept in memory.
constexpr qsizetype kMostRows = 1048576;
constexpr qsizetype kMostColumns = 16384;

// The length is passed on because a view need not end in a null byte.
QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The shortest text that reads back as `value`.
QString numberText(double value)
{
    // The longest shortest form of a double has 24 characters, as in -2.2250738585072014e-308, so
    // 32 are enough. The conversion ignores the locale: the decimal sign is a point everywhere.
    std::array<char, 32> buffer {};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

KeyError noSheet(const QString& sheet, const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(u'"' + name + u'"');
    return KeyError(KeyTexts::tr("The workbook has no sheet \"%1\"; its sheets are %2.")
                        .arg(sheet, quoted.join(QStringLiteral(", "))));
}

// Empty cells at the end of each row, and empty rows at the end, left out.
void trim(QList<QStringList>& rows)
{
    // Cells go first, so that a row of nothing but empty cells becomes an empty row and can be
    // dropped below. Empty rows between filled ones stay, which keeps the later rows in their
    // places: rows (a, ""), (), (b), ("") become (a), (), (b).
    for (QStringList& row : rows) {
        while (!row.isEmpty() && row.back().isEmpty())
            row.removeLast();
    }
    while (!rows.isEmpty() && rows.back().isEmpty())
        rows.removeLast();
}

namespace ss = orcus::spreadsheet;

// The cells of one sheet as the import filter hands them over.
class CellSheet : public ss::iface::import_sheet {
public:
    // The strings are held by reference and looked up when a cell is set, so the list may still
    // grow after the sheet is made, but it must outlive the sheet.
    CellSheet(QString name, const QStringList& strings)
        : m_name(std::move(name)), m_strings(strings)
    {}

    [[nodiscard]] const QString& name() const { return m_name; }
    // Moves the rows out, so it is meant to be called once, when the import is over.
    [[nodiscard]] QList<QStringList> takeRows() { return std::move(m_rows); }

    // The one way cells get into m_rows, for plain cells, filled-down cells and formula results
    // alike. A later value for the same cell replaces the earlier one.
    void put(ss::row_t row, ss::col_t column, const QString& value)
    {
        if (row < 0 || column < 0 || row >= kMostRows || column >= kMostColumns)
            return;
        // Rows and cells grow only as far as they are used. On an empty sheet, put(2, 1, "x")
        // makes three rows, the first two empty, and the third holds an empty cell and then "x".
        if (m_rows.size() <= row)
            m_rows.resize(row + 1);
        QStringList& cells = m_rows[row];
        if (cells.size() <= column)
            cells.resize(column + 1);
        cells[column] = value;
    }

    void set_auto(ss::row_t row, ss::col_t column, std::string_view text) override
    {
        put(row, column, fromUtf8(text));
    }
    void set_string(ss::row_t row, ss::col_t column, ss::string_id_t index) override
    {
        // value() gives an empty string for an index outside the list, where operator[] would be
        // out of bounds.
        put(row, column, m_strings.value(static_cast<qsizetype>(index)));
    }
    void set_value(ss::row_t row, ss::col_t column, double value) override
    {
        put(row, column, numberText(value));
    }
    void set_bool(ss::row_t row, ss::col_t column, bool value) override
    {
        put(row, column, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
    void set_date_time(ss::row_t row, ss::col_t column, int year, int month, int day, int hour,
                       int minute, double second) override
    {
        QString text = QStringLiteral("%1-%2-%3")
                           .arg(year, 4, 10, QLatin1Char('0'))
                           .arg(month, 2, 10, QLatin1Char('0'))
                           .arg(day, 2, 10, QLatin1Char('0'));
        // Midnight exactly is taken as a date without a time. 5 March 2024 gives "2024-03-05", and
        // at 14:07:09.8 it gives "2024-03-05 14:07:09", the fraction cut off and not rounded.
        if (hour != 0 || minute != 0 || second != 0)
            text += QStringLiteral(" %1:%2:%3")
                        .arg(hour, 2, 10, QLatin1Char('0'))
                        .arg(minute, 2, 10, QLatin1Char('0'))
                        .arg(static_cast<int>(second), 2, 10, QLatin1Char('0'));
        put(row, column, text);
    }
    // Formats are ignored: a number comes through as its value, not as its cell would show it.
    void set_format(ss::row_t /*row*/, ss::col_t /*column*/, size_t /*format*/) override {}
    void set_format(ss::row_t /*rowStart*/, ss::col_t /*columnStart*/, ss::row_t /*rowEnd*/,
                    ss::col_t /*columnEnd*/, size_t /*format*/) override
    {}
    // Copies the cell at `row` into the `count` rows below it. A source cell that was never set
    // counts as empty, and copies past the last row are dropped by put().
    void fill_down_cells(ss::row_t row, ss::col_t column, ss::row_t count) override
    {
        const QString value = row < m_rows.size() ? m_rows[row].value(column) : QString();
        for (ss::row_t below = 1; below <= count; ++below)
            put(row + below, column, value);
    }
    [[nodiscard]] ss::range_size_t get_sheet_size() const override
    {
        return {static_cast<ss::row_t>(kMostRows), static_cast<ss::col_t>(kMostColumns)};
    }
    // One Formula object serves every formula cell of the sheet in turn: set_position() starts a
    // cell, a result may follow, and commit() stores it.
    ss::iface::import_formula* get_formula() override { return &m_formula; }

private:
    // A formula cell: its last result, the formula itself left out.
    class Formula : public ss::iface::import_formula {
    public:
        explicit Formula(CellSheet& sheet) : m_sheet(sheet) {}
        void set_position(ss::row_t row, ss::col_t column) override
        {
            m_row = row;
            m_column = column;
            // Without this, a formula that has no stored result would take over the result of the
            // cell before it.
            m_result.clear();
        }
        void set_formula(ss::formula_grammar_t /*grammar*/, std::string_view /*formula*/) override
        {}
        void set_shared_formula_index(size_t /*index*/) override {}
        void set_result_string(std::string_view value) override { m_result = fromUtf8(value); }
        void set_result_value(double value) override { m_result = numberText(value); }
        void set_result_bool(bool value) override
        {
            m_result = value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
        void set_result_empty() override { m_result.clear(); }
        void commit() override { m_sheet.put(m_row, m_column, m_result); }

    private:
        CellSheet& m_sheet;
        ss::row_t m_row = 0;
        ss::col_t m_column = 0;
        QString m_result;
    };

    QString m_name;
    const QStringList& m_strings;
    QList<QStringList> m_rows;
    // Bound to this very sheet: in a copy of the sheet it would still write into the first one.
    // CellFactory therefore keeps its sheets behind pointers and never copies them.
    Formula m_formula {*this};
};

// The strings a workbook shares among its cells, each as its whole text (formatting runs
// joined).
class SharedStrings : public ss::iface::import_shared_strings {
public:
    [[nodiscard]] const QStringList& strings() const { return m_strings; }

    // The index returned is the string's position, by which set_string() finds it again. Equal
    // strings get entries of their own: merging them would shift the indices of those that follow,
    // and cells refer to them by position.
    size_t append(std::string_view text) override
    {
        m_strings.append(fromUtf8(text));
        return static_cast<size_t>(m_strings.size() - 1);
    }
    size_t add(std::string_view text) override { return append(text); }
    void set_segment_font(size_t /*font*/) override {}
    void set_segment_bold(bool /*bold*/) override {}
    void set_segment_italic(bool /*italic*/) override {}
    void set_segment_font_name(std::string_view /*name*/) override {}
    void set_segment_font_size(double /*points*/) override {}
    void set_segment_font_color(ss::color_elem_t /*alpha*/, ss::color_elem_t /*red*/,
                                ss::color_elem_t /*green*/, ss::color_elem_t /*blue*/) override
    {}
    void append_segment(std::string_view text) override { m_segments += fromUtf8(text); }
    size_t commit_segments() override
    {
        // Takes the joined runs and empties the buffer in one step, so that the next string starts
        // clean: runs "Ann" and " Lee" give one entry, "Ann Lee".
        m_strings.append(std::exchange(m_segments, QString()));
        return static_cast<size_t>(m_strings.size() - 1);
    }

private:
    QStringList m_strings;
    QString m_segments;
};

// A cell's place as the workbook writes it ("B12", "$B$12"), and a range ("A1:C3").
class A1References : public ss::iface::import_reference_resolver {
public:
    // Letters count in base 26 with A as 1, and the result counts from 0. "AB3" gives column 1 *
    // 26 + 2 = 28 and row 3, so it returns column 27 and row 2. Dollar signs are passed over.
    ss::src_address_t resolve_address(std::string_view address) override
    {
        ss::src_address_t out {0, 0, 0};
        qsizetype column = 0;
        qsizetype row = 0;
        for (const char c : address) {
            if (c >= 'A' && c <= 'Z')
                column = column * 26 + (c - 'A' + 1);
            else if (c >= 'a' && c <= 'z')
                column = column * 26 + (c - 'a' + 1);
            else if (c >= '0' && c <= '9')
                row = row * 10 + (c - '0');
            else if (c != '$')
                throw std::invalid_argument("not a cell address");
            // Tested after every character and not at the end, so that a very long address throws
            // before the numbers can overflow.
            if (column > kMostColumns || row > kMostRows)
                throw std::invalid_argument("a cell address past the sheet");
        }
        // An address may lack its row or its column, as in the range "A:C"; the missing part
        // becomes 0 and not -1.
        out.row = static_cast<ss::row_t>(std::max<qsizetype>(row - 1, 0));
        out.column = static_cast<ss::col_t>(std::max<qsizetype>(column - 1, 0));
        return out;
    }
    ss::src_range_t resolve_range(std::string_view range) override
    {
        // Without a colon, the first part is the whole text and the range is that one cell.
        const size_t colon = range.find(':');
        const ss::src_address_t first = resolve_address(range.substr(0, colon));
        return {first,
                colon == std::string_view::npos ? first : resolve_address(range.substr(colon + 1))};
    }
};

// The sheets of a workbook, as the import filter makes them.
class CellFactory : public ss::iface::import_factory {
public:
    [[nodiscard]] std::vector<std::unique_ptr<CellSheet>>& sheets() { return m_sheets; }

    // The filter is handed the list that the sheets refer to, so strings it adds can be found by
    // set_string().
    ss::iface::import_shared_strings* get_shared_strings() override { return &m_strings; }
    ss::iface::import_reference_resolver*
    get_reference_resolver(ss::formula_ref_context_t /*context*/) override
    {
        return &m_references;
    }
    ss::iface::import_sheet* append_sheet(ss::sheet_t /*index*/, std::string_view name) override
    {
        // The sheets are allocated one by one, so the pointer returned stays valid when the vector
        // grows.
        m_sheets.push_back(std::make_unique<CellSheet>(fromUtf8(name), m_strings.strings()));
        return m_sheets.back().get();
    }
    // The name must match exactly, case included; null tells the filter that there is no such
    // sheet.
    ss::iface::import_sheet* get_sheet(std::string_view name) override
    {
        const QString wanted = fromUtf8(name);
        for (const std::unique_ptr<CellSheet>& sheet : m_sheets) {
            if (sheet->name() == wanted)
                return sheet.get();
        }
        return nullptr;
    }
    ss::iface::import_sheet* get_sheet(ss::sheet_t index) override
    {
        return index >= 0 && static_cast<size_t>(index) < m_sheets.size()
            ? m_sheets[static_cast<size_t>(index)].get()
            : nullptr;
    }
    void finalize() override {}

private:
    // Declared before the sheets, and so destroyed after them, because they hold references to its
    // list.
    SharedStrings m_strings;
    A1References m_references;
    std::vector<std::unique_ptr<CellSheet>> m_sheets;
};

// Whether a sheet of the workbook keeps text in its cells ("inline strings", as some programs
// write it): the import filter drops such text, which would leave names out unseen.
bool holdsInlineText(const QByteArray& bytes)
{
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                          static_cast<size_t>(bytes.size()));
    orcus::zip_archive archive(&stream);
    archive.load();
    std::vector<unsigned char> content;
    for (size_t index = 0; index < archive.get_file_entry_count(); ++index) {
        const std::string_view name = archive.get_file_entry_name(index);
        // 14 is the length of the prefix. Entries outside that folder, and those that cannot be
        // unpacked, are passed over.
        if (name.substr(0, 14) != "xl/worksheets/" || !archive.read_file_entry(name, content))
            continue;
        const std::string_view xml(reinterpret_cast<const char*>(content.data()), content.size());
        // A search of the raw XML, with no parsing. One hit in any worksheet refuses the whole
        // workbook, even when another sheet is the one wanted.
        if (xml.find("t=\"inlineStr\"") != std::string_view::npos)
            return true;
    }
    return false;
}

QList<QStringList> readXlsx(const QByteArray& bytes, const std::optional<QString>& sheet)
{
    // Checked before the import, since afterwards a dropped text could not be told from an empty
    // cell.
    if (holdsInlineText(bytes))
        throw KeyError(KeyTexts::tr("This workbook keeps its text inside each cell, a form that "
                                    "cannot be read here: open it in a spreadsheet program and "
                                    "save it again as .xlsx or .ods, or save the sheet as CSV."));
    CellFactory factory;
    orcus::orcus_xlsx filter {&factory};
    filter.read_stream(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    QStringList names;
    for (const std::unique_ptr<CellSheet>& each : factory.sheets())
        names.append(each->name());
    // indexOf() gives -1 for an unknown name. The test against the size also catches a workbook
    // without sheets, where the default 0 would be out of range.
    const qsizetype chosen = sheet ? names.indexOf(*sheet) : 0;
    if (chosen < 0 || chosen >= names.size())
        throw noSheet(sheet.value_or(QString()), names);
    QList<QStringList> rows = factory.sheets()[static_cast<size_t>(chosen)]->takeRows();
    trim(rows);
    return rows;
}

// The cells of one sheet of an OpenDocument spreadsheet's content.xml. Each paragraph of a
// cell is a line of its text: a note typed over several lines comes through whole.
class OdsContent {
public:
    // Without a name, the first table of the document is read.
    explicit OdsContent(std::optional<QString> sheet) : m_sheet(std::move(sheet)) {}

    void doctype(const orcus::sax::doctype_declaration& /*declaration*/) {}
    void start_declaration(std::string_view /*declaration*/) {}
    void end_declaration(std::string_view /*declaration*/) {}

    void attribute(std::string_view /*name*/, std::string_view /*value*/) {}
    // Attributes arrive before the start of their element, so they are gathered here, as copies,
    // for start_element() to use.
    void attribute(const orcus::sax_ns_parser_attribute& attribute)
    {
        m_attributes.push_back(
            {namespaceOf(attribute.ns), std::string(attribute.name), std::string(attribute.value)});
    }

    // Sends each element to the step for its place. The flags nest: rows and cells count only
    // inside the chosen table, text only inside a cell and outside its comment. Covered cells,
    // hidden under a merged one, are handled like the others, so that the cells after them keep
    // their columns.
    void start_element(const orcus::sax_ns_parser_element& element)
    {
        const Space space = namespaceOf(element.ns);
        const std::string_view name = element.name;
        if (space == Space::Table && name == "table")
            startTable();
        else if (m_inSheet && space == Space::Table && name == "table-row")
            startRow();
        else if (m_inSheet && space == Space::Table &&
                 (name == "table-cell" || name == "covered-table-cell"))
            startCell();
        else if (m_inCell && space == Space::Office && name == "annotation")
            ++m_skipped;
        else if (inText() && space == Space::Text)
            startText(name);
        // Cleared even after elements that are not used, or their attributes would be taken for
        // those of the next one.
        m_attributes.clear();
    }

    // Undoes what start_element() set up. Closing the chosen table sets m_done, after which later
    // tables add only their names.
    void end_element(const orcus::sax_ns_parser_element& element)
    {
        const Space space = namespaceOf(element.ns);
        const std::string_view name = element.name;
        if (space == Space::Table && name == "table" && m_inSheet) {
            m_inSheet = false;
            m_done = true;
        } else if (m_inSheet && space == Space::Table && name == "table-row") {
            endRow();
        } else if (m_inCell && space == Space::Table &&
                   (name == "table-cell" || name == "covered-table-cell")) {
            endCell();
        } else if (m_inCell && space == Space::Office && name == "annotation") {
            --m_skipped;
        }
    }

    void characters(std::string_view value, bool /*transient*/)
    {
        // Line breaks and indents of the XML before a cell's first paragraph are no part of its
        // text. The text of one paragraph may come in several calls, hence the appending.
        if (inText() && m_paragraphs > 0)
            m_text += fromUtf8(value);
    }

    [[nodiscard]] bool found() const { return m_done || m_inSheet; }
    [[nodiscard]] const QStringList& names() const { return m_names; }
    [[nodiscard]] QList<QStringList> takeRows() { return std::move(m_rows); }

private:
    enum class Space { Other, Table, Text, Office };
    struct Attribute {
        Space space;
        std::string name;
        std::string value;
    };

    // Elements are told apart by the namespace's URI, because the prefix in front of their names
    // is free for each document to choose.
    static Space namespaceOf(orcus::xmlns_id_t ns)
    {
        // A view must not be built from a null pointer, so an element without a namespace gets an
        // empty one.
        const std::string_view uri = ns ? std::string_view(ns) : std::string_view();
        if (uri == "urn:oasis:names:tc:opendocument:xmlns:table:1.0")
            return Space::Table;
        if (uri == "urn:oasis:names:tc:opendocument:xmlns:text:1.0")
            return Space::Text;
        if (uri == "urn:oasis:names:tc:opendocument:xmlns:office:1.0")
            return Space::Office;
        return Space::Other;
    }

    [[nodiscard]] std::optional<std::string> attributeValue(Space space,
                                                            std::string_view name) const
    {
        for (const Attribute& attribute : m_attributes) {
            if (attribute.space == space && attribute.name == name)
                return attribute.value;
        }
        return std::nullopt;
    }

    // A repeat count ("number-rows-repeated", "number-columns-repeated"), 1 when absent.
    [[nodiscard]] qsizetype repeat(std::string_view name, qsizetype most) const
    {
        const std::optional<std::string> value = attributeValue(Space::Table, name);
        qsizetype count = 1;
        // from_chars leaves the count alone when it fails, so an unreadable or overflowing number
        // also stands for 1. The clamp then turns 0 or less into 1 and cuts the count at the size
        // of a sheet.
        if (value)
            std::from_chars(value->data(), value->data() + value->size(), count);
        return std::clamp<qsizetype>(count, 1, most);
    }

    [[nodiscard]] bool inText() const { return m_inCell && m_skipped == 0; }

    void startTable()
    {
        const QString name = fromUtf8(attributeValue(Space::Table, "name").value_or(""));
        // Noted for every table, wanted or not, so that noSheet() can list them all.
        m_names.append(name);
        // m_done keeps a second table of the same name from adding its rows to the first. When no
        // name was asked for, only the first table has a list of exactly one name.
        m_inSheet = !m_done && (m_sheet ? name == *m_sheet : m_names.size() == 1);
    }

    void startRow()
    {
        m_row.clear();
        m_emptyCells = 0;
        m_rowRepeat = repeat("number-rows-repeated", kMostRows);
    }

    void endRow()
    {
        if (m_row.isEmpty()) {
            // Empty rows are only counted until a filled one follows. Sheets often end in one
            // empty row repeated to the bottom, and this way it takes no memory: "a", an empty row
            // repeated 3 times and "b" make five rows, while a last one repeated 1048000 times
            // adds none.
            m_emptyRows += m_rowRepeat;
            return;
        }
        for (; m_emptyRows > 0 && m_rows.size() < kMostRows; --m_emptyRows)
            m_rows.append(QStringList());
        // Whatever the row limit kept from being added is dropped here, not carried over to the
        // next row.
        m_emptyRows = 0;
        for (qsizetype copy = 0; copy < m_rowRepeat && m_rows.size() < kMostRows; ++copy)
            m_rows.append(m_row);
    }

    void startCell()
    {
        m_inCell = true;
        m_text.clear();
        m_paragraphs = 0;
        m_cellRepeat = repeat("number-columns-repeated", kMostColumns);
        m_value.reset();
        const std::string type = attributeValue(Space::Office, "value-type").value_or("");
        // For these types the stored value is used and not the text shown, which depends on format
        // and locale: a cell showing "12,50 €" with the value 12.5 gives "12.5". Dates, booleans
        // and strings keep their shown text.
        if (type == "float" || type == "percentage" || type == "currency") {
            const std::string value = attributeValue(Space::Office, "value").value_or("");
            double number = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            // The whole attribute must be a number. If it is missing or has something after the
            // digits, m_value stays unset and endCell() uses the paragraphs.
            if (error == std::errc() && end == value.data() + value.size())
                m_value = numberText(number);
        }
    }

    void startText(std::string_view name)
    {
        if (name == "p" || name == "h") {
            // The break goes in front of each paragraph but the first, so paragraphs "a" and "b"
            // give "a\nb" with no break at the end.
            if (m_paragraphs++ > 0)
                m_text += u'\n';
        } else if (name == "line-break") {
            m_text += u'\n';
        } else if (name == "tab") {
            m_text += u'\t';
        } else if (name == "s") {
            // OpenDocument collapses runs of spaces and writes them as this element with a count,
            // 1 when absent. The upper limit keeps a huge count from filling the memory.
            const std::optional<std::string> count = attributeValue(Space::Text, "c");
            qsizetype spaces = 1;
            if (count)
                std::from_chars(count->data(), count->data() + count->size(), spaces);
            m_text += QString(std::clamp<qsizetype>(spaces, 1, 1024), u' ');
        }
    }

    void endCell()
    {
        m_inCell = false;
        const QString value = m_value.value_or(m_text);
        if (value.isEmpty()) {
            // Counted as endRow() counts rows, and added once a filled cell follows: "x", an empty
            // cell repeated twice and "y" give four cells. A row with no filled cell stays empty,
            // which is how endRow() knows it.
            m_emptyCells += m_cellRepeat;
            return;
        }
        for (; m_emptyCells > 0 && m_row.size() < kMostColumns; --m_emptyCells)
            m_row.append(QString());
        m_emptyCells = 0;
        for (qsizetype copy = 0; copy < m_cellRepeat && m_row.size() < kMostColumns; ++copy)
            m_row.append(value);
    }

    std::optional<QString> m_sheet;
    std::vector<Attribute> m_attributes;  // of the element about to start
    QStringList m_names;
    // Inside the chosen table now; off again at its end.
    bool m_inSheet = false;
    bool m_done = false;
    QList<QStringList> m_rows;
    // Empty rows seen since the last filled one and not yet in m_rows.
    qsizetype m_emptyRows = 0;
    QStringList m_row;
    qsizetype m_rowRepeat = 1;
    // Empty cells seen since the last filled one and not yet in m_row.
    qsizetype m_emptyCells = 0;
    bool m_inCell = false;
    int m_skipped = 0;  // depth in a cell's comment
    qsizetype m_cellRepeat = 1;
    // Paragraphs begun in this cell; 0 means that characters are not yet taken as text.
    int m_paragraphs = 0;
    QString m_text;
    // The number of a numeric cell as text; when set, it wins over m_text.
    std::optional<QString> m_value;
};

QList<QStringList> readOds(const QByteArray& bytes, const std::optional<QString>& sheet)
{
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                          static_cast<size_t>(bytes.size()));
    orcus::zip_archive archive(&stream);
    archive.load();
    std::vector<unsigned char> content;
    // An OpenDocument spreadsheet is a zip archive that keeps the cells of all its sheets in this
    // one entry.
    if (!archive.read_file_entry("content.xml", content))
        throw KeyError(KeyTexts::tr("The workbook cannot be read: it holds no content.xml."));
    // The context comes from the repository and the parser works on both it and `content`, so all
    // three must live until parse() returns.
    orcus::xmlns_repository repository;
    orcus::xmlns_context context = repository.create_context();
    OdsContent handler(sheet);
    orcus::sax_ns_parser<OdsContent> parser(reinterpret_cast<const char*>(content.data()),
                                            content.size(), context, handler);
    parser.parse();
    // Also reached without a name, when the document holds no table at all.
    if (!handler.found())
        throw noSheet(sheet.value_or(QString()), handler.names());
    QList<QStringList> rows = handler.takeRows();
    trim(rows);
    return rows;
}

}  // namespace

namespace SheetFile {

bool isZip(const QByteArray& bytes)
{
    // The signature of a zip archive's first entry; both workbook formats are zip archives.
    return bytes.startsWith("PK\x03\x04");
}

// Other zip archives, such as a text document, give nothing, and neither does one on which the
// detection throws: the bytes are then simply not a workbook.
std::optional<Format> formatOf(const QByteArray& bytes)
{
    if (!isZip(bytes))
        return std::nullopt;
    try {
        switch (orcus::detect(reinterpret_cast<const unsigned char*>(bytes.constData()),
                              static_cast<size_t>(bytes.size()))) {
        case orcus::format_t::xlsx:
            return Format::Xlsx;
        case orcus::format_t::ods:
            return Format::Ods;
        default:
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QList<QStringList> read(const QByteArray& bytes, Format format, const std::optional<QString>& sheet)
{
    try {
        return format == Format::Xlsx ? readXlsx(bytes, sheet) : readOds(bytes, sheet);
    } catch (const KeyError&) {
        // Its message is already meant for the user, so it goes on unchanged and is not wrapped in
        // the general one below.
        throw;
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the workbook, so it is not reported as an
        // unreadable one.
        throw;
    } catch (const std::exception& error) {
        throw KeyError(KeyTexts::tr("The workbook cannot be read: %1.")
                           .arg(QString::fromLocal8Bit(error.what())));
    }
}

// Builds a workbook of one sheet and returns its bytes. The folder and the file in it are removed
// when the function ends, also when it throws.
QByteArray xlsx(const QList<QStringList>& rows)
{
    // The library writes only to a file: one in a folder of our own, read back whole.
    const QTemporaryDir folder;
    if (!folder.isValid())
        throw KeyError(KeyTexts::tr("Cannot make the workbook: %1.").arg(folder.errorString()));
    const QByteArray folderPath = QFile::encodeName(folder.path());
    const QByteArray path = folderPath + "/table.xlsx";
    lxw_workbook_options options {};
    // The option takes a pointer to writable characters, so it gets an array of its own, which
    // must live until the workbook is closed.
    QByteArray temporary = folderPath;
    options.tmpdir = temporary.data();
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook, nullptr) : nullptr;
    // Nothing was made if either pointer is null; starting with an error keeps the loop from
    // running on a null sheet.
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    // The first cell that fails ends both loops, and its error is the one reported.
    for (qsizetype row = 0; row < rows.size() && error == LXW_NO_ERROR; ++row) {
        for (qsizetype column = 0; column < rows[row].size() && error == LXW_NO_ERROR; ++column) {
            const QString& text = rows[row][column];
            const QByteArray utf8 = text.toUtf8();
            double number = 0;
            const auto [end, parsed] =
                std::from_chars(utf8.constData(), utf8.constData() + utf8.size(), number);
            const auto at = static_cast<lxw_row_t>(row);
            const auto in = static_cast<lxw_col_t>(column);
            if (text.isEmpty())
                continue;
            // A text becomes a number cell only if the number would read back as exactly the same
            // text. "1.5" does, while "007" and "1.50" stay strings, or their zeros would be lost.
            if (parsed == std::errc() && end == utf8.constData() + utf8.size() &&
                numberText(number) == text)
                error = worksheet_write_number(sheet, at, in, number, nullptr);
            else
                error = worksheet_write_string(sheet, at, in, utf8.constData(), nullptr);
        }
    }
    // Closing writes the file and also frees the workbook, so it is called even after a cell has
    // failed.
    const lxw_error closed = workbook ? workbook_close(workbook) : LXW_ERROR_MEMORY_MALLOC_FAILED;
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR)
        throw KeyError(KeyTexts::tr("Cannot make the workbook: %1.")
                           .arg(QString::fromUtf8(lxw_strerror(error))));
    // Read while `folder` is still alive; its destructor deletes the file right after.
    return InputFile::read(path);
}

// Rows may differ in length, but every line gets as many fields as the longest row: of the rows
// (a) and (b, c), the first is written with an empty second field. No rows give no bytes.
QByteArray csv(const QList<QStringList>& rows)
{
    qsizetype widest = 0;
    for (const QStringList& row : rows)
        widest = std::max(widest, row.size());
    QByteArray out;
    for (const QStringList& row : rows) {
        for (qsizetype column = 0; column < widest; ++column) {
            if (column > 0)
                out += ',';
            out += KeyOutput::csvField(column < row.size() ? row[column].toUtf8() : QByteArray(),
                                       ',', true);
        }
        // Ends each line, the last one included.
        out += "\r\n";
    }
    return out;
}

}  // namespace SheetFile
