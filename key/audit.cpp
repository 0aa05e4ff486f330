/*
 * Checks whether the copies a key describes still carry traces of their sources, and prints what
 * it finds. KeyAudit::run opens the copies' folder, lets worker threads fill one RowData per key
 * row through a shared Reader, and then works on one thread. It turns the rows into signal
 * columns, compares each with the orders and splits taken from the sources, and appends the text
 * fields that hold a source's name or folder. The columns, references and split groups are all
 * indexed by key row, with missing values kept as gaps. KeyAudit::command parses the arguments,
 * calls run and turns the report into lines and an exit code.
 */
#include "key/audit.h"

#include "key/key_error.h"
#include "key/key_file.h"
#include "key/key_output.h"
#include "key/key_texts.h"
#include "key/metadata.h"
#include "key/rank_correlation.h"
#include "key/row_threads.h"
#include "platform/eintr.h"
#include "platform/file_descriptor.h"
#include "platform/paths.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Finding = AuditFinding;
using Reference = AuditFinding::Reference;

// |rho| * sqrt(n - 1) above this: a random order gets there with a probability below 1/1000
// (two-sided, the normal approximation of rho's spread).
constexpr double kOrderZ = 3.29;
// A chi-square above the point a random split passes with a probability below 1/1000 (one-sided,
// the Wilson-Hilferty approximation), and an association at least this strong.
constexpr double kGroupsZ = 3.09;
// The chi-square of a weak association grows with the number of copies until it passes kGroupsZ;
// Cramér's V does not grow that way, so this floor keeps faint associations in large sets out.
constexpr double kMinGroupsV = 0.5;
// A few groups: 2 to this many, each of at least kMinGroupSize copies.
constexpr int kMaxGroups = 8;
// Smaller groups are set aside by groupsOf. A signal that differs on every copy therefore ends
// with no groups at all and is judged by its order alone.
constexpr int kMinGroupSize = 5;

// Names shorter than this are not looked for in text fields: they turn up by chance.
constexpr qsizetype kMinNameLength = 3;

// A value a signal takes: a number, or a text ordered naturally.
struct Value {
    // Tells which of the two members below counts; the other stays at its default.
    bool isText = false;
    double number = 0;
    QString text;
};

// ASCII digits only, because compareNumbers strips leading u'0' and compares runs by their
// characters, which would not hold across the digits of different scripts.
[[nodiscard]] bool isDigit(QChar character)
{
    return character >= u'0' && character <= u'9';
}

// The runs of digits at `atLeft` and `atRight` compared as numbers; both positions move past
// their runs.
[[nodiscard]] int compareNumbers(QStringView left, qsizetype& atLeft, QStringView right,
                                 qsizetype& atRight)
{
    // Leading zeros go first, so that the length of what is left tells the size of the number:
    // "007" against "10" becomes "7" against "10", one digit against two.
    while (atLeft < left.size() && left[atLeft] == u'0')
        ++atLeft;
    while (atRight < right.size() && right[atRight] == u'0')
        ++atRight;
    qsizetype endLeft = atLeft;
    qsizetype endRight = atRight;
    while (endLeft < left.size() && isDigit(left[endLeft]))
        ++endLeft;
    while (endRight < right.size() && isDigit(right[endRight]))
        ++endRight;
    // The longer run is the larger number. Nothing is converted to an integer, so runs of any
    // length compare without overflow.
    if (endLeft - atLeft != endRight - atRight)
        return endLeft - atLeft < endRight - atRight ? -1 : 1;
    const int order =
        left.sliced(atLeft, endLeft - atLeft).compare(right.sliced(atRight, endRight - atRight));
    // Reached only with runs of equal length. After an unequal length the positions stop at the
    // first digit that counts, which naturalCompare does not use because it returns on a nonzero
    // order.
    atLeft = endLeft;
    atRight = endRight;
    return order;
}

// Natural order: runs of digits compared as numbers, the rest character by character.
[[nodiscard]] int naturalCompare(QStringView left, QStringView right)
{
    qsizetype atLeft = 0;
    qsizetype atRight = 0;
    while (atLeft < left.size() && atRight < right.size()) {
        if (isDigit(left[atLeft]) && isDigit(right[atRight])) {
            if (const int order = compareNumbers(left, atLeft, right, atRight); order != 0)
                return order;
            // Both runs had at least one digit, so both positions have moved and the loop makes
            // progress.
            continue;
        }
        if (left[atLeft] != right[atRight])
            return left[atLeft] < right[atRight] ? -1 : 1;
        ++atLeft;
        ++atRight;
    }
    // One side is used up: the one with text left comes later, so "ab" against "abc" gives 0 - 1 =
    // -1. Both used up gives 0, so "img01" and "img1" tie although the texts differ.
    return static_cast<int>(atLeft < left.size()) - static_cast<int>(atRight < right.size());
}

// Numbers come before texts. A column can mix them, since signalColumns chooses number or text for
// each row separately.
[[nodiscard]] bool lessValue(const Value& left, const Value& right)
{
    if (left.isText != right.isText)
        return !left.isText;
    return left.isText ? naturalCompare(left.text, right.text) < 0 : left.number < right.number;
}

// The key under which equal values are grouped. The leading letter keeps the number 5 ("n5") apart
// from the text "5" ("t5"), and an empty text ("t") apart from a missing value (the empty key).
// Seventeen significant digits are enough to keep different doubles different.
[[nodiscard]] QString groupKey(const std::optional<Value>& value)
{
    if (!value)
        return {};
    return value->isText ? u't' + value->text : u'n' + QString::number(value->number, 'g', 17);
}

// One signal over the copies: its value for each row that has it.
struct Column {
    QString name;
    // One entry per key row, so the index is the row number; a row without the value stays in
    // place as an empty entry.
    std::vector<std::optional<Value>> values;
};

// What one copy gave.
struct RowData {
    // When set, reading stopped early: the signals are an empty vector, not a row of gaps, and
    // must not be indexed.
    std::optional<CheckFault> fault;
    bool metadataReadable = true;
    std::vector<std::optional<Value>> fileSignals;  // in the order of fileSignalNames()
    std::vector<MetadataField> fields;
    // Empty when the source's time could not be read, which is not a fault of the copy.
    std::optional<double> sourceTime;
    QList<Finding> holds;  // text fields that hold the source's name or folder
};

// The values index both RowData::fileSignals and fileSignalNames(), so a new signal needs its
// place in both; kFileSignals stays last because it is the count.
enum FileSignal {
    Inode,
    ChangeTime,
    ModificationTime,
    BirthTime,
    ListingOrder,
    Size,
    kFileSignals
};

[[nodiscard]] QStringList fileSignalNames()
{
    return {KeyTexts::tr("inode number"),
            KeyTexts::tr("change time"),
            KeyTexts::tr("modification time"),
            KeyTexts::tr("birth time"),
            KeyTexts::tr("the folder's listing order"),
            KeyTexts::tr("size")};
}

// A double has 53 significant bits, so a present-day time of about 1.7e18 ns is kept in steps of
// 256 ns; times closer together than that can come out equal.
[[nodiscard]] double nanoseconds(const statx_timestamp& time)
{
    return static_cast<double>(time.tv_sec) * 1e9 + static_cast<double>(time.tv_nsec);
}

[[nodiscard]] Value number(double value)
{
    Value out;
    out.number = value;
    return out;
}

[[nodiscard]] Value text(QString value)
{
    Value out;
    out.isText = true;
    out.text = std::move(value);
    return out;
}

// The bytes after the last separator, and those before it.
[[nodiscard]] QByteArray baseName(const QByteArray& path)
{
    // Without a separator lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(kPathSeparatorByte) + 1);
}

[[nodiscard]] QByteArray folderOf(const QByteArray& path)
{
    // "/a/b.jpg" gives "/a". A file directly under the root and a bare name both give an empty
    // folder.
    const qsizetype slash = path.lastIndexOf(kPathSeparatorByte);
    return slash < 0 ? QByteArray() : path.first(slash);
}

// Whether `text` holds `needle` as a whole word (no letter or digit on either side),
// whatever the case.
[[nodiscard]] bool holdsWord(const QString& text, const QString& needle)
{
    // This also stops an empty needle, which indexOf would find at every position; Names::folder
    // is empty when all sources share one folder.
    if (needle.size() < kMinNameLength)
        return false;
    // Moves on by one character after a rejected hit, so that a later or overlapping one is still
    // tried.
    for (qsizetype at = 0; (at = text.indexOf(needle, at, Qt::CaseInsensitive)) >= 0; ++at) {
        const qsizetype end = at + needle.size();
        // "cat" is found in "my_cat.jpg", since neither the underscore nor the dot is a letter or
        // digit, but not in "cat5.jpg" or "concat".
        if ((at == 0 || !text[at - 1].isLetterOrNumber()) &&
            (end == text.size() || !text[end].isLetterOrNumber()))
            return true;
    }
    return false;
}

// What a row's text fields are searched for.
struct Names {
    QString name;  // the source's file name
    QString stem;  // without its extension
    QString folder;  // its folder's name; empty when all sources share one folder
};

// A copy that could not be read.
[[nodiscard]] CheckFault unreadable(int row, int error)
{
    CheckFault fault;
    fault.row = row;
    fault.kind = CheckFault::Kind::CopyUnreadable;
    fault.error = error;
    return fault;
}

// Reads single copies for readRows. One object serves all the worker threads: read() is const and
// changes no member, so setFolderError has to be called before the threads start. The key and the
// listing are held by reference and must outlive it.
class Reader {
public:
    Reader(const KeyFile& key, int folder, const QHash<QByteArray, int>& listing, bool folders)
        : m_key(key), m_folder(folder), m_listing(listing), m_folders(folders)
    {}

    [[nodiscard]] RowData read(int row) const
    {
        RowData out;
        const KeyRow& keyRow = m_key.rows()[row];
        const QByteArray name = m_key.copyName(keyRow);
        int fd = -1;
        // The folder did not open, so each row reports that same error and no copy is tried.
        if (m_folder < 0) {
            out.fault = unreadable(row, m_folderError);
            return out;
        }
        // Stores the result and tests it at once: a fault ends the row here, with everything else
        // in it at its defaults.
        if ((out.fault = KeyCheck::openCopy(m_folder, name, row, fd)))
            return out;
        const FileDescriptor copy(fd);
        struct statx st {};
        // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so the values belong
        // to the file that was opened, even if its name has meanwhile been given to another.
        if (::statx(copy.get(), "", AT_EMPTY_PATH,
                    STATX_INO | STATX_CTIME | STATX_MTIME | STATX_BTIME | STATX_SIZE, &st) != 0) {
            out.fault = unreadable(row, errno);
            return out;
        }
        // All entries start empty; a signal the system does not supply stays a gap instead of
        // becoming a zero that looks like a shared value.
        out.fileSignals.resize(kFileSignals);
        out.fileSignals[Inode] = number(static_cast<double>(st.stx_ino));
        out.fileSignals[ChangeTime] = number(nanoseconds(st.stx_ctime));
        out.fileSignals[ModificationTime] = number(nanoseconds(st.stx_mtime));
        // Not every file system records a birth time; the returned mask tells whether the field
        // was filled.
        if ((st.stx_mask & STATX_BTIME) != 0)
            out.fileSignals[BirthTime] = number(nanoseconds(st.stx_btime));
        if (const auto at = m_listing.constFind(name); at != m_listing.cend())
            out.fileSignals[ListingOrder] = number(*at);
        out.fileSignals[Size] = number(static_cast<double>(st.stx_size));

        Metadata::Result metadata = Metadata::read(copy.get());
        // Unreadable metadata is no fault: the file system's signals of this copy still take part,
        // and run lists the row separately.
        out.metadataReadable = metadata.readable;
        out.fields = std::move(metadata.fields);

        // The source is looked up by its path, following symbolic links. If that fails, for
        // instance because it has been moved, the row only drops out of the comparison with the
        // sources' times.
        struct statx source {};
        if (::statx(AT_FDCWD, keyRow.source.constData(), 0, STATX_MTIME, &source) == 0 &&
            (source.stx_mask & STATX_MTIME) != 0)
            out.sourceTime = nanoseconds(source.stx_mtime);

        const Names names = namesOf(keyRow);
        for (const MetadataField& field : out.fields) {
            if (!field.isText)
                continue;
            Finding finding;
            finding.signal = field.key;
            finding.row = row;
            // The stem alone is not enough: for "a1.jpg" it is "a1", too short to be looked for,
            // while the full name is long enough. The name is tried before the folder, so a field
            // yields at most one finding.
            if (holdsWord(field.text, names.stem) || holdsWord(field.text, names.name))
                finding.kind = Finding::Kind::HoldsName;
            else if (holdsWord(field.text, names.folder))
                finding.kind = Finding::Kind::HoldsFolder;
            else
                continue;
            out.holds.append(finding);
        }
        return out;
    }

    void setFolderError(int error) { m_folderError = error; }

private:
    [[nodiscard]] Names namesOf(const KeyRow& row) const
    {
        Names names;
        const QByteArray name = baseName(row.source);
        names.name = KeyOutput::shown(name);
        const qsizetype dot = name.lastIndexOf('.');
        // Only a dot after the first character starts an extension: ".hidden" keeps its whole
        // name, and "a.tar.gz" gives "a.tar".
        names.stem = dot > 0 ? KeyOutput::shown(name.first(dot)) : names.name;
        if (m_folders)
            names.folder = KeyOutput::shown(baseName(folderOf(row.source)));
        return names;
    }

    const KeyFile& m_key;
    // Negative when the folder could not be opened; m_folderError then holds the reason.
    int m_folder;
    int m_folderError = 0;
    const QHash<QByteArray, int>& m_listing;
    bool m_folders;
};

// The position of each entry in the folder's listing.
[[nodiscard]] QHash<QByteArray, int> listingOf(int folder)
{
    // Positions count from 0 and include "." and "..". That shifts the numbers but not the order
    // of the copies, which is what the ranks use.
    QHash<QByteArray, int> out;
    // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
    // the caller's descriptor stays open for reading the copies.
    DIR* const dir = ::fdopendir(::dup(folder));
    if (!dir)
        return out;
    // One stream, read on this thread alone.
    while (const dirent* entry = ::readdir(dir))  // NOLINT(concurrency-mt-unsafe)
        out.insert(QByteArray(entry->d_name), static_cast<int>(out.size()));
    ::closedir(dir);
    return out;
}

[[nodiscard]] std::vector<RowData> readRows(const Reader& reader, int rows, int threads)
{
    threads = rowThreads(threads, rows);
    // Sized before the threads start: each of them writes only to elements of its own rows, so no
    // lock is needed and the vector never moves.
    std::vector<RowData> out(static_cast<size_t>(rows));
    // Hands out the row numbers. fetch_add gives each number to one thread, which is all that is
    // asked of it, so relaxed ordering is enough; the joins below make the results visible to the
    // caller.
    std::atomic<int> next {0};
    const auto work = [&] {
        for (int row = 0; (row = next.fetch_add(1, std::memory_order_relaxed)) < rows;)
            out[static_cast<size_t>(row)] = reader.read(row);
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int started = 0; started < threads; ++started)
        pool.emplace_back(work);
    // The workers use this function's locals by reference, so all must have ended before it
    // returns.
    for (std::thread& thread : pool)
        thread.join();
    return out;
}

// The ranks of the rows `rows` by `column`'s values.
[[nodiscard]] std::vector<double> ranksAt(const Column& column, const std::vector<size_t>& rows)
{
    // The comparison gets positions within `rows`, not key rows, hence the double indexing. Both
    // values are dereferenced unchecked, so `rows` may hold only rows where the column has a
    // value.
    return ranksBy(rows.size(), [&](size_t left, size_t right) {
        return lessValue(*column.values[rows[left]], *column.values[rows[right]]);
    });
}

struct OrderTest {
    double rho = 0;
    int copies = 0;
};

// Rho between a signal and a reference over the rows that have both; nothing when it does not
// pass the threshold.
[[nodiscard]] std::optional<OrderTest> orderTest(const Column& signal, const Column& reference)
{
    std::vector<size_t> rows;
    for (size_t row = 0; row < signal.values.size(); ++row) {
        if (signal.values[row] && reference.values[row])
            rows.push_back(row);
    }
    if (rows.size() < 3)
        return std::nullopt;
    // Both sides are ranked afresh over the shared rows alone; ranks from the full columns would
    // have holes where the other side has no value.
    const double rho = spearmanOfRanks(ranksAt(signal, rows), ranksAt(reference, rows));
    const auto copies = static_cast<double>(rows.size());
    // NaN needs its own test, as its comparison with the threshold is false and would let it
    // through. A perfect order passes from 12 copies on: sqrt(11) is 3.32, while sqrt(10) is 3.16.
    // With rho at -0.5 it takes 45 copies.
    if (std::isnan(rho) || std::abs(rho) * std::sqrt(copies - 1) <= kOrderZ)
        return std::nullopt;
    return OrderTest {rho, static_cast<int>(rows.size())};
}

// Group numbers from 0 for the rows' keys; -1 for a row whose key fewer than kMinGroupSize
// rows share, which is set aside. `count`: the groups kept.
[[nodiscard]] std::vector<int> groupsOf(const std::vector<QString>& keys, int& count)
{
    // Sizes are counted in a first pass, because a key's first row must already know whether
    // enough others share it.
    QHash<QString, int> sizes;
    for (const QString& key : keys)
        ++sizes[key];
    QHash<QString, int> numbers;
    std::vector<int> out;
    out.reserve(keys.size());
    for (const QString& key : keys) {
        if (sizes.value(key) < kMinGroupSize) {
            out.push_back(-1);
            continue;
        }
        // Numbers follow the first appearance of each kept key. Five rows of a, two of b and five
        // of c give 0, -1 and 1, with a count of 2. Equal partitions thus get equal vectors
        // whatever their keys, which sourceSplits relies on.
        auto at = numbers.constFind(key);
        if (at == numbers.cend())
            at = numbers.insert(key, static_cast<int>(numbers.size()));
        out.push_back(*at);
    }
    count = static_cast<int>(numbers.size());
    return out;
}

// A single group separates nothing, so at least two are needed.
[[nodiscard]] bool fewGroups(int count)
{
    return count >= 2 && count <= kMaxGroups;
}

struct GroupsTest {
    double strength = 0;
    int copies = 0;
};

// Cramér's V of two splits over the rows in a group of both, when their association passes
// the threshold.
[[nodiscard]] std::optional<GroupsTest> groupsTest(const std::vector<int>& first, int firstCount,
                                                   const std::vector<int>& second, int secondCount)
{
    // The contingency table, flat: the cell of groups i and j is at i * secondCount + j. Both
    // group vectors must have one entry per key row.
    std::vector<double> table(static_cast<size_t>(firstCount * secondCount));
    std::vector<double> firstSizes(static_cast<size_t>(firstCount));
    std::vector<double> secondSizes(static_cast<size_t>(secondCount));
    int copies = 0;
    for (size_t row = 0; row < first.size(); ++row) {
        if (first[row] < 0 || second[row] < 0)
            continue;
        ++table[static_cast<size_t>(first[row]) * static_cast<size_t>(secondCount) +
                static_cast<size_t>(second[row])];
        ++firstSizes[static_cast<size_t>(first[row])];
        ++secondSizes[static_cast<size_t>(second[row])];
        ++copies;
    }
    // Skipping rows that are set aside on either side can empty a group that groupsOf had kept, so
    // the groups are counted again here.
    const auto present = [](const std::vector<double>& sizes) {
        return static_cast<int>(
            std::count_if(sizes.begin(), sizes.end(), [](double size) { return size > 0; }));
    };
    const int firstPresent = present(firstSizes);
    const int secondPresent = present(secondSizes);
    // This return also guards the divisions below: from here on there are copies, and the degrees
    // of freedom are at least 1.
    if (firstPresent < 2 || secondPresent < 2)
        return std::nullopt;
    double chiSquare = 0;
    for (int inFirst = 0; inFirst < firstCount; ++inFirst) {
        for (int inSecond = 0; inSecond < secondCount; ++inSecond) {
            // The count the cell would have if the two splits were independent. It is zero for an
            // emptied group, whose cells are skipped to avoid dividing by zero.
            const double expected = firstSizes[static_cast<size_t>(inFirst)] *
                secondSizes[static_cast<size_t>(inSecond)] / copies;
            if (expected == 0)
                continue;
            const double seen =
                table[static_cast<size_t>(inFirst) * static_cast<size_t>(secondCount) +
                      static_cast<size_t>(inSecond)];
            chiSquare += (seen - expected) * (seen - expected) / expected;
        }
    }
    const double freedom = (firstPresent - 1) * (secondPresent - 1);
    const double spread = 2 / (9 * freedom);
    // Turns the chi-square into an approximately normal score. Twenty copies in two groups of ten
    // that match the split exactly give chi-square 20 and a score of about 4.11, which passes; ten
    // copies in two groups of five give 10 and about 2.92, which does not.
    const double score = (std::cbrt(chiSquare / freedom) - (1 - spread)) / std::sqrt(spread);
    // Dividing by the smaller number of groups less one brings the result to the range 0 to 1,
    // where 1 is a complete match.
    const double strength =
        std::sqrt(chiSquare / (copies * std::min(firstPresent - 1, secondPresent - 1)));
    if (score <= kGroupsZ || strength < kMinGroupsV)
        return std::nullopt;
    return GroupsTest {strength, copies};
}

// The name's part before its first digit: a series' prefix.
[[nodiscard]] QString prefixOf(const QByteArray& source)
{
    const QString name = KeyOutput::shown(baseName(source));
    qsizetype end = 0;
    // "IMG_0012.jpg" gives "IMG_"; a name that starts with a digit gives an empty prefix, and one
    // without digits is its own prefix, extension included.
    while (end < name.size() && !isDigit(name[end]))
        ++end;
    return name.first(end);
}

// The signals, the file system's first, then the fields in the order of their names.
[[nodiscard]] std::vector<Column> signalColumns(std::vector<RowData>& data, int rows)
{
    std::vector<Column> columns;
    const QStringList names = fileSignalNames();
    for (int signal = 0; signal < kFileSignals; ++signal) {
        Column column {names[signal], std::vector<std::optional<Value>>(static_cast<size_t>(rows))};
        for (int row = 0; row < rows; ++row) {
            const RowData& rowData = data[static_cast<size_t>(row)];
            // A faulty row has no signals to index; its entry stays empty.
            if (!rowData.fault)
                column.values[static_cast<size_t>(row)] =
                    rowData.fileSignals[static_cast<size_t>(signal)];
        }
        columns.push_back(std::move(column));
    }
    // The map is sorted by field name, so the order of the findings does not depend on which copy
    // has which field.
    std::map<QString, std::vector<std::optional<Value>>> fields;
    for (int row = 0; row < rows; ++row) {
        for (MetadataField& field : data[static_cast<size_t>(row)].fields) {
            auto& values = fields[field.key];
            if (values.empty())
                values.resize(static_cast<size_t>(rows));
            auto& value = values[static_cast<size_t>(row)];
            if (value)
                continue;  // a repeated field: its first value
            // The text is moved out of `data`, so the fields are no longer usable after this
            // function; the search for names in them was done in Reader::read.
            value = field.number ? number(*field.number) : text(std::move(field.text));
        }
    }
    for (auto& [name, values] : fields)
        columns.push_back(Column {name, std::move(values)});
    return columns;
}

using References = std::vector<std::pair<Reference, Column>>;

// The orders a scorer must not get back.
[[nodiscard]] References referenceOrders(const KeyFile& key, const std::vector<RowData>& data,
                                         int rows)
{
    References references;
    Column keyOrder;
    Column sourceNames;
    Column sourceTimes;
    for (int row = 0; row < rows; ++row) {
        const RowData& rowData = data[static_cast<size_t>(row)];
        // The references are filled for unreadable copies too, as they come from the key and the
        // sources; orderTest leaves out the rows where the signal has no value.
        keyOrder.values.emplace_back(number(row));
        sourceNames.values.emplace_back(text(KeyOutput::shown(key.rows()[row].source)));
        sourceTimes.values.push_back(rowData.sourceTime ? std::optional(number(*rowData.sourceTime))
                                                        : std::nullopt);
    }
    // The sequence matters: of orders that are equally strong, addFindings keeps the first one
    // listed here.
    references.emplace_back(Reference::KeyOrder, std::move(keyOrder));
    references.emplace_back(Reference::SourceNames, std::move(sourceNames));
    references.emplace_back(Reference::SourceTimes, std::move(sourceTimes));
    return references;
}

struct Split {
    Reference reference;
    std::vector<int> groups;
    int count = 0;
};

// The splits a scorer must not see: the sources' folders and their names' prefixes.
[[nodiscard]] std::vector<Split> sourceSplits(const KeyFile& key)
{
    std::vector<QString> folderKeys;
    std::vector<QString> prefixKeys;
    for (const KeyRow& row : key.rows()) {
        folderKeys.push_back(KeyOutput::shown(folderOf(row.source)));
        prefixKeys.push_back(prefixOf(row.source));
    }
    std::vector<Split> splits;
    // Folders come first, so they are the split that is kept when both are the same, and the one
    // addFindings tries first.
    for (auto [reference, keys] : {std::pair(Reference::SourceFolders, &folderKeys),
                                   std::pair(Reference::NamePrefixes, &prefixKeys)}) {
        Split split;
        split.reference = reference;
        split.groups = groupsOf(*keys, split.count);
        // When each folder has its own prefix, both splits describe the same groups, and one
        // association would be tested under two names.
        const bool sameAsBefore = !splits.empty() && splits.back().groups == split.groups;
        if (fewGroups(split.count) && !sameAsBefore)
            splits.push_back(std::move(split));
    }
    return splits;
}

// What one signal gives away: the strongest order it gives back, and the first split its
// values group the copies by. `anyRead`: some copy was read, so its groups mean something.
void addFindings(const Column& signal, const References& references,
                 const std::vector<Split>& splits, bool anyRead, int rows, QList<Finding>& findings)
{
    // The strongest of the orders it gives back.
    std::optional<Finding> order;
    for (const auto& [reference, column] : references) {
        const std::optional<OrderTest> test = orderTest(signal, column);
        // The margin keeps rounding from deciding between equals: in a key sorted by its sources'
        // names, key order and name order give the same rho, and the key's order is kept.
        if (test && (!order || std::abs(test->rho) > std::abs(order->strength) + 1e-9)) {
            order = Finding();
            order->signal = signal.name;
            order->reference = reference;
            order->strength = test->rho;
            order->copies = test->copies;
        }
    }
    if (order)
        findings.append(*order);
    if (!anyRead)
        return;
    std::vector<QString> keys;
    keys.reserve(static_cast<size_t>(rows));
    // Copies without the value go in under the empty key, so having or lacking a field can itself
    // form two groups.
    for (const std::optional<Value>& value : signal.values)
        keys.push_back(groupKey(value));
    int count = 0;
    const std::vector<int> groups = groupsOf(keys, count);
    if (!fewGroups(count))
        return;
    for (const Split& split : splits) {
        if (const auto test = groupsTest(groups, count, split.groups, split.count)) {
            Finding finding;
            finding.kind = Finding::Kind::Groups;
            finding.signal = signal.name;
            finding.reference = split.reference;
            finding.strength = test->strength;
            finding.copies = test->copies;
            // Counts the groups kept: values shared by too few copies are left out, and a large
            // enough group without the value counts as one.
            finding.values = count;
            findings.append(finding);
            // Splits after the first that matches are not tried, so a signal adds at most one
            // finding of this kind.
            break;
        }
    }
}

}  // namespace

namespace KeyAudit {

AuditReport run(const KeyFile& key, int threads)
{
    Metadata::initialize();
    const int rows = static_cast<int>(key.rows().size());
    // An empty folder stands for the root, in line with folderOf, which drops the separator.
    const QByteArray folderPath =
        key.folder().isEmpty() ? QByteArray(1, kPathSeparatorByte) : key.folder();
    const FileDescriptor folder(retryEintr(
        [&] { return ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    // Saved at once, since later calls may overwrite errno; it has a meaning only if the open
    // failed.
    const int folderError = errno;
    const QHash<QByteArray, int> listing =
        folder.get() >= 0 ? listingOf(folder.get()) : QHash<QByteArray, int>();

    QSet<QByteArray> sourceFolders;
    for (const KeyRow& row : key.rows())
        sourceFolders.insert(folderOf(row.source));
    // With all sources in one folder its name tells no copy from another, so the search for folder
    // names is switched off.
    Reader reader(key, folder.get(), listing, sourceFolders.size() > 1);
    if (folder.get() < 0)
        reader.setFolderError(folderError);
    std::vector<RowData> data = readRows(reader, rows, threads);

    AuditReport report;
    report.copies = rows;
    // Goes by row number, so the report follows the key whatever order the threads finished in. A
    // row lands in at most one of the two lists.
    for (int row = 0; row < rows; ++row) {
        const RowData& rowData = data[static_cast<size_t>(row)];
        if (rowData.fault)
            report.unreadable.append(*rowData.fault);
        else if (!rowData.metadataReadable)
            report.metadataUnreadable.append(row);
    }

    // Has to come after the reading, and takes the field texts out of `data`; the faults, source
    // times and name findings used below stay intact.
    const std::vector<Column> columns = signalColumns(data, rows);
    const References references = referenceOrders(key, data, rows);
    const std::vector<Split> splits = sourceSplits(key);
    const bool anyRead = report.unreadable.size() != rows;
    for (const Column& signal : columns)
        addFindings(signal, references, splits, anyRead, rows, report.findings);
    for (const RowData& rowData : data)
        report.findings.append(rowData.holds);
    return report;
}

}  // namespace KeyAudit

namespace {

[[nodiscard]] QString rhoText(double rho)
{
    return QString::number(rho, 'f', 2);
}

[[nodiscard]] QString orderText(const Finding& finding)
{
    // A negative rho means the order comes back reversed. The wording says so, and the printed
    // figure keeps its sign.
    const bool down = finding.strength < 0;
    QString line;
    switch (finding.reference) {
    case Reference::KeyOrder:
        line = down ? KeyTexts::tr("%1: sorting the copies by it, from the highest, gives the "
                                   "key's order back (rho %2 over %3 copies)")
                    : KeyTexts::tr("%1: sorting the copies by it gives the key's order back "
                                   "(rho %2 over %3 copies)");
        break;
    case Reference::SourceNames:
        line = down ? KeyTexts::tr("%1: sorting the copies by it, from the highest, gives the "
                                   "order of the sources' names back (rho %2 over %3 copies)")
                    : KeyTexts::tr("%1: sorting the copies by it gives the order of the sources' "
                                   "names back (rho %2 over %3 copies)");
        break;
    default:
        line = down ? KeyTexts::tr("%1: sorting the copies by it, from the highest, gives the "
                                   "order of the sources' modification times back (rho %2 over "
                                   "%3 copies)")
                    : KeyTexts::tr("%1: sorting the copies by it gives the order of the sources' "
                                   "modification times back (rho %2 over %3 copies)");
        break;
    }
    // All three are replaced in a single call, so a "%2" inside a signal's name, which can come
    // from a copy's metadata, is not taken for a placeholder.
    return line.arg(finding.signal, rhoText(finding.strength), QString::number(finding.copies));
}

[[nodiscard]] QString findingText(const KeyFile& key, const Finding& finding)
{
    switch (finding.kind) {
    case Finding::Kind::Order:
        return orderText(finding);
    case Finding::Kind::Groups:
        return (finding.reference == Reference::SourceFolders
                    ? KeyTexts::tr("%1: its %2 values sort the copies into the sources' folders "
                                   "(Cramer's V %3 over %4 copies)")
                    : KeyTexts::tr("%1: its %2 values sort the copies by the prefixes of the "
                                   "sources' names (Cramer's V %3 over %4 copies)"))
            .arg(finding.signal, QString::number(finding.values), rhoText(finding.strength),
                 QString::number(finding.copies));
    case Finding::Kind::HoldsName:
    case Finding::Kind::HoldsFolder: {
        const QString copy =
            KeyOutput::oneLine(KeyOutput::shown(key.copyName(key.rows()[finding.row])));
        return (finding.kind == Finding::Kind::HoldsName
                    ? KeyTexts::tr("%1 of %2 holds its source's name")
                    : KeyTexts::tr("%1 of %2 holds the name of its source's folder"))
            .arg(finding.signal, copy);
    }
    }
    // Reached only by a kind that no case above names.
    return finding.signal;
}

// For the copies that were not fully read; findings and the summary go to the other stream, so the
// two can be separated.
void say(const KeyProgram::Streams& streams, const QString& line)
{
    streams.err(KeyOutput::local(line + u'\n'));
}

}  // namespace

namespace KeyAudit {

int command(const QList<QByteArray>& args, const KeyProgram::Streams& streams)
{
    QList<QByteArray> positional;
    bool quiet = false;
    bool options = true;
    // Starts at 1: the first argument is not looked at.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (options && arg == "--") {
            // Everything after it is positional, so a key file whose name begins with two dashes
            // can still be given.
            options = false;
        } else if (options && arg == "--quiet") {
            quiet = true;
        } else if (options && arg.startsWith("--")) {
            throw KeyError(KeyTexts::tr("Unknown option \"%1\".").arg(KeyOutput::shown(arg)) +
                           u'\n' + KeyTexts::tr("Try \"tallowick-key --help\"."));
        } else {
            // Takes arguments with a single dash as well: "-q" is treated as a key file's name.
            positional.append(arg);
        }
    }
    if (positional.size() != 1)
        throw KeyError(
            KeyTexts::tr("Usage: %1").arg(QStringLiteral("tallowick-key audit KEY [--quiet]")) +
            u'\n' + KeyTexts::tr("Try \"tallowick-key --help\"."));
    const KeyFile key = KeyFile::read(positional[0]);
    const AuditReport report = run(key);

    for (const Finding& finding : report.findings)
        streams.out(KeyOutput::local(findingText(key, finding) + u'\n'));
    for (const CheckFault& finding : report.unreadable) {
        const QString copy = KeyOutput::oneLine(KeyOutput::shown(key.rows()[finding.row].copy));
        say(streams,
            finding.kind == CheckFault::Kind::Missing
                ? KeyTexts::tr("%1: missing; not audited").arg(copy)
                : finding.kind == CheckFault::Kind::NotRegular
                ? KeyTexts::tr("%1: not a regular file; not read").arg(copy)
                : KeyTexts::tr("%1: unreadable: %2").arg(copy, qt_error_string(finding.error)));
    }
    for (const int row : report.metadataUnreadable) {
        say(streams,
            KeyTexts::tr("%1: its metadata cannot be read; not audited")
                .arg(KeyOutput::oneLine(KeyOutput::shown(key.rows()[row].copy))));
    }
    // No row is in both lists, so the sum counts no copy twice.
    const auto notRead = report.unreadable.size() + report.metadataUnreadable.size();
    // Quiet drops the summary alone; findings and messages about unread copies are still printed.
    if (!quiet) {
        const QString copies = QString::number(report.copies);
        QString summary = report.findings.isEmpty()
            ? KeyTexts::tr("%1 copies; nothing found that gives the blind away").arg(copies)
            : KeyTexts::tr("%1 copies; findings that give the blind away: %2")
                  .arg(copies, QString::number(report.findings.size()));
        if (notRead > 0)
            summary += KeyTexts::tr("; %1 copies not audited").arg(QString::number(notRead));
        streams.out(KeyOutput::local(summary + u'\n'));
    }
    // Incomplete reading outranks findings: with three findings and one unreadable copy the
    // findings are printed, but the exit code is ExitBadInput.
    if (notRead > 0)
        return KeyProgram::ExitBadInput;
    return report.findings.isEmpty() ? KeyProgram::ExitOk : KeyProgram::ExitRowsFailed;
}

}  // namespace KeyAudit
