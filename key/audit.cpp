#include "key/audit.h"

#include "key/key_error.h"
#include "key/key_file.h"
#include "key/key_output.h"
#include "key/key_texts.h"
#include "key/metadata.h"
#include "key/rank_correlation.h"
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
constexpr double kMinGroupsV = 0.5;
// A few groups: 2 to this many, each of at least kMinGroupSize copies.
constexpr int kMaxGroups = 8;
constexpr int kMinGroupSize = 5;
CheckFault unreadable(int row, int error)
{
    CheckFault fault;
    fault.row = row;
    fault.kind = CheckFault::Kind::CopyUnreadable;
    fault.error = error;
    return fault;
}

// Names shorter than this are not looked for in text fields: they turn up by chance.
constexpr qsizetype kMinNameLength = 3;

// A value a signal takes: a number, or a text ordered naturally.
struct Value {
    bool isText = false;
    double number = 0;
    QString text;
};

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Natural order: runs of digits compared as numbers, the rest character by character.
int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            while (i < a.size() && a[i] == u'0')
                ++i;
            while (j < b.size() && b[j] == u'0')
                ++j;
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            if (const int c = a.sliced(i, endA - i).compare(b.sliced(j, endB - j)); c != 0)
                return c;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    return (i < a.size()) - (j < b.size());
}

bool lessValue(const Value& a, const Value& b)
{
    if (a.isText != b.isText)
        return !a.isText;
    return a.isText ? naturalCompare(a.text, b.text) < 0 : a.number < b.number;
}

QString groupKey(const std::optional<Value>& value)
{
    if (!value)
        return {};
    return value->isText ? u't' + value->text : u'n' + QString::number(value->number, 'g', 17);
}

// One signal over the copies: its value for each row that has it.
struct Column {
    QString name;
    std::vector<std::optional<Value>> values;
};

// What one copy gave.
struct RowData {
    std::optional<CheckFault> fault;
    bool metadataReadable = true;
    std::vector<std::optional<Value>> fileSignals;  // in the order of fileSignalNames()
    std::vector<MetadataField> fields;
    std::optional<double> sourceTime;
    QList<Finding> holds;  // text fields that hold the source's name or folder
};

enum FileSignal {
    Inode,
    ChangeTime,
    ModificationTime,
    BirthTime,
    ListingOrder,
    Size,
    kFileSignals
};

QStringList fileSignalNames()
{
    return {KeyTexts::tr("inode number"),
            KeyTexts::tr("change time"),
            KeyTexts::tr("modification time"),
            KeyTexts::tr("birth time"),
            KeyTexts::tr("the folder's listing order"),
            KeyTexts::tr("size")};
}

double nanoseconds(const statx_timestamp& t)
{
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

Value number(double x)
{
    Value value;
    value.number = x;
    return value;
}

Value text(QString x)
{
    Value value;
    value.isText = true;
    value.text = std::move(x);
    return value;
}

// The bytes after the last separator, and those before it.
QByteArray baseName(const QByteArray& path)
{
    return path.mid(path.lastIndexOf(kPathSeparatorByte) + 1);
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf(kPathSeparatorByte);
    return slash < 0 ? QByteArray() : path.first(slash);
}

// Whether `text` holds `needle` as a whole word (no letter or digit on either side),
// whatever the case.
bool holdsWord(const QString& text, const QString& needle)
{
    if (needle.size() < kMinNameLength)
        return false;
    for (qsizetype at = 0; (at = text.indexOf(needle, at, Qt::CaseInsensitive)) >= 0; ++at) {
        const qsizetype end = at + needle.size();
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

class Reader {
public:
    Reader(const KeyFile& key, int folder, const QHash<QByteArray, int>& listing, bool folders)
        : m_key(key), m_folder(folder), m_listing(listing), m_folders(folders)
    {}

    RowData read(int row) const
    {
        RowData out;
        const KeyRow& keyRow = m_key.rows()[row];
        const QByteArray name = m_key.copyName(keyRow);
        int fd = -1;
        if (m_folder < 0) {
            out.fault = unreadable(row, m_folderError);
            return out;
        }
        if ((out.fault = KeyCheck::openCopy(m_folder, name, row, fd)))
            return out;
        const FileDescriptor copy(fd);
        struct statx st {};
        if (::statx(copy.get(), "", AT_EMPTY_PATH,
                    STATX_INO | STATX_CTIME | STATX_MTIME | STATX_BTIME | STATX_SIZE, &st) != 0) {
            out.fault = unreadable(row, errno);
            return out;
        }
        out.fileSignals.resize(kFileSignals);
        out.fileSignals[Inode] = number(static_cast<double>(st.stx_ino));
        out.fileSignals[ChangeTime] = number(nanoseconds(st.stx_ctime));
        out.fileSignals[ModificationTime] = number(nanoseconds(st.stx_mtime));
        if ((st.stx_mask & STATX_BTIME) != 0)
            out.fileSignals[BirthTime] = number(nanoseconds(st.stx_btime));
        if (const auto at = m_listing.constFind(name); at != m_listing.cend())
            out.fileSignals[ListingOrder] = number(*at);
        out.fileSignals[Size] = number(static_cast<double>(st.stx_size));

        Metadata::Result metadata = Metadata::read(copy.get());
        out.metadataReadable = metadata.readable;
        out.fields = std::move(metadata.fields);

        struct statx source {};
        if (::statx(AT_FDCWD, keyRow.source.constData(), 0, STATX_MTIME, &source) == 0 &&
            (source.stx_mask & STATX_MTIME) != 0)
            out.sourceTime = nanoseconds(source.stx_mtime);

        const Names names = namesOf(keyRow);
        for (const MetadataField& field : out.fields) {
            if (!field.isText)
                continue;
            Finding f;
            f.signal = field.key;
            f.row = row;
            if (holdsWord(field.text, names.stem) || holdsWord(field.text, names.name))
                f.kind = Finding::Kind::HoldsName;
            else if (holdsWord(field.text, names.folder))
                f.kind = Finding::Kind::HoldsFolder;
            else
                continue;
            out.holds.append(f);
        }
        return out;
    }

    void setFolderError(int error) { m_folderError = error; }

private:
    Names namesOf(const KeyRow& row) const
    {
        Names names;
        const QByteArray name = baseName(row.source);
        names.name = KeyOutput::shown(name);
        const qsizetype dot = name.lastIndexOf('.');
        names.stem = dot > 0 ? KeyOutput::shown(name.first(dot)) : names.name;
        if (m_folders)
            names.folder = KeyOutput::shown(baseName(folderOf(row.source)));
        return names;
    }

    const KeyFile& m_key;
    int m_folder;
    int m_folderError = 0;
    const QHash<QByteArray, int>& m_listing;
    bool m_folders;
};

// The position of each entry in the folder's listing.
QHash<QByteArray, int> listingOf(int folder)
{
    QHash<QByteArray, int> out;
    DIR* const dir = ::fdopendir(::dup(folder));
    if (!dir)
        return out;
    // One stream, read on this thread alone.
    while (const dirent* entry = ::readdir(dir))  // NOLINT(concurrency-mt-unsafe)
        out.insert(QByteArray(entry->d_name), static_cast<int>(out.size()));
    ::closedir(dir);
    return out;
}

std::vector<RowData> readRows(const Reader& reader, int rows, int threads)
{
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
    threads = std::max(1, std::min(threads, rows));
    std::vector<RowData> out(static_cast<size_t>(rows));
    std::atomic<int> next {0};
    const auto work = [&] {
        for (int row = 0; (row = next.fetch_add(1, std::memory_order_relaxed)) < rows;)
            out[static_cast<size_t>(row)] = reader.read(row);
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    return out;
}

// The ranks of the rows `rows` by `column`'s values.
std::vector<double> ranksAt(const Column& column, const std::vector<size_t>& rows)
{
    return ranksBy(rows.size(), [&](size_t a, size_t b) {
        return lessValue(*column.values[rows[a]], *column.values[rows[b]]);
    });
}

struct OrderTest {
    double rho = 0;
    int copies = 0;
};

// Rho between a signal and a reference over the rows that have both; nothing when it does not
// pass the threshold.
std::optional<OrderTest> orderTest(const Column& signal, const Column& reference)
{
    std::vector<size_t> rows;
    for (size_t row = 0; row < signal.values.size(); ++row) {
        if (signal.values[row] && reference.values[row])
            rows.push_back(row);
    }
    if (rows.size() < 3)
        return std::nullopt;
    const double rho = spearmanOfRanks(ranksAt(signal, rows), ranksAt(reference, rows));
    const double n = static_cast<double>(rows.size());
    if (std::isnan(rho) || std::abs(rho) * std::sqrt(n - 1) <= kOrderZ)
        return std::nullopt;
    return OrderTest {rho, static_cast<int>(rows.size())};
}

// Group numbers from 0 for the rows' keys; -1 for a row whose key fewer than kMinGroupSize
// rows share, which is set aside. `count`: the groups kept.
std::vector<int> groupsOf(const std::vector<QString>& keys, int& count)
{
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
        auto at = numbers.constFind(key);
        if (at == numbers.cend())
            at = numbers.insert(key, static_cast<int>(numbers.size()));
        out.push_back(*at);
    }
    count = static_cast<int>(numbers.size());
    return out;
}

bool fewGroups(int count)
{
    return count >= 2 && count <= kMaxGroups;
}

struct GroupsTest {
    double v = 0;
    int copies = 0;
};

// Cramér's V of two splits over the rows in a group of both, when their association passes
// the threshold.
std::optional<GroupsTest> groupsTest(const std::vector<int>& first, int firstCount,
                                     const std::vector<int>& second, int secondCount)
{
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
    const auto present = [](const std::vector<double>& sizes) {
        return static_cast<int>(
            std::count_if(sizes.begin(), sizes.end(), [](double size) { return size > 0; }));
    };
    const int firstPresent = present(firstSizes);
    const int secondPresent = present(secondSizes);
    if (firstPresent < 2 || secondPresent < 2)
        return std::nullopt;
    double chiSquare = 0;
    for (int a = 0; a < firstCount; ++a) {
        for (int b = 0; b < secondCount; ++b) {
            const double expected =
                firstSizes[static_cast<size_t>(a)] * secondSizes[static_cast<size_t>(b)] / copies;
            if (expected == 0)
                continue;
            const double seen = table[static_cast<size_t>(a) * static_cast<size_t>(secondCount) +
                                      static_cast<size_t>(b)];
            chiSquare += (seen - expected) * (seen - expected) / expected;
        }
    }
    const double freedom = (firstPresent - 1) * (secondPresent - 1);
    const double spread = 2 / (9 * freedom);
    const double z = (std::cbrt(chiSquare / freedom) - (1 - spread)) / std::sqrt(spread);
    const double v =
        std::sqrt(chiSquare / (copies * std::min(firstPresent - 1, secondPresent - 1)));
    if (z <= kGroupsZ || v < kMinGroupsV)
        return std::nullopt;
    return GroupsTest {v, copies};
}

// The name's part before its first digit: a series' prefix.
QString prefixOf(const QByteArray& source)
{
    const QString name = KeyOutput::shown(baseName(source));
    qsizetype end = 0;
    while (end < name.size() && !isDigit(name[end]))
        ++end;
    return name.first(end);
}

}  // namespace

namespace KeyAudit {

AuditReport run(const KeyFile& key, int threads)
{
    Metadata::initialize();
    const int rows = static_cast<int>(key.rows().size());
    const QByteArray folderPath =
        key.folder().isEmpty() ? QByteArray(1, kPathSeparatorByte) : key.folder();
    const FileDescriptor folder(retryEintr(
        [&] { return ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    const int folderError = errno;
    const QHash<QByteArray, int> listing =
        folder.get() >= 0 ? listingOf(folder.get()) : QHash<QByteArray, int>();

    QSet<QByteArray> sourceFolders;
    for (const KeyRow& row : key.rows())
        sourceFolders.insert(folderOf(row.source));
    Reader reader(key, folder.get(), listing, sourceFolders.size() > 1);
    if (folder.get() < 0)
        reader.setFolderError(folderError);
    std::vector<RowData> data = readRows(reader, rows, threads);

    AuditReport report;
    report.copies = rows;
    for (int row = 0; row < rows; ++row) {
        const RowData& d = data[static_cast<size_t>(row)];
        if (d.fault)
            report.unreadable.append(*d.fault);
        else if (!d.metadataReadable)
            report.metadataUnreadable.append(row);
    }

    // The signals, the file system's first, then the fields in the order of their names.
    std::vector<Column> columns;
    const QStringList names = fileSignalNames();
    for (int s = 0; s < kFileSignals; ++s) {
        Column column {names[s], std::vector<std::optional<Value>>(static_cast<size_t>(rows))};
        for (int row = 0; row < rows; ++row) {
            const RowData& d = data[static_cast<size_t>(row)];
            if (!d.fault)
                column.values[static_cast<size_t>(row)] = d.fileSignals[static_cast<size_t>(s)];
        }
        columns.push_back(std::move(column));
    }
    std::map<QString, std::vector<std::optional<Value>>> fields;
    for (int row = 0; row < rows; ++row) {
        for (MetadataField& field : data[static_cast<size_t>(row)].fields) {
            auto& values = fields[field.key];
            if (values.empty())
                values.resize(static_cast<size_t>(rows));
            auto& value = values[static_cast<size_t>(row)];
            if (value)
                continue;  // a repeated field: its first value
            value = field.number ? number(*field.number) : text(std::move(field.text));
        }
    }
    for (auto& [name, values] : fields)
        columns.push_back(Column {name, std::move(values)});

    // The orders a scorer must not get back.
    std::vector<std::pair<Reference, Column>> references;
    Column keyOrder;
    Column sourceNames;
    Column sourceTimes;
    for (int row = 0; row < rows; ++row) {
        const RowData& d = data[static_cast<size_t>(row)];
        keyOrder.values.push_back(number(row));
        sourceNames.values.push_back(text(KeyOutput::shown(key.rows()[row].source)));
        sourceTimes.values.push_back(d.sourceTime ? std::optional(number(*d.sourceTime))
                                                  : std::nullopt);
    }
    references.emplace_back(Reference::KeyOrder, std::move(keyOrder));
    references.emplace_back(Reference::SourceNames, std::move(sourceNames));
    references.emplace_back(Reference::SourceTimes, std::move(sourceTimes));

    // The splits a scorer must not see: the sources' folders and their names' prefixes.
    std::vector<QString> folderKeys;
    std::vector<QString> prefixKeys;
    for (const KeyRow& row : key.rows()) {
        folderKeys.push_back(KeyOutput::shown(folderOf(row.source)));
        prefixKeys.push_back(prefixOf(row.source));
    }
    struct Split {
        Reference reference;
        std::vector<int> groups;
        int count = 0;
    };
    std::vector<Split> splits;
    for (auto [reference, keys] : {std::pair(Reference::SourceFolders, &folderKeys),
                                   std::pair(Reference::NamePrefixes, &prefixKeys)}) {
        Split split;
        split.reference = reference;
        split.groups = groupsOf(*keys, split.count);
        const bool sameAsBefore = !splits.empty() && splits.back().groups == split.groups;
        if (fewGroups(split.count) && !sameAsBefore)
            splits.push_back(std::move(split));
    }

    for (const Column& signal : columns) {
        // The strongest of the orders it gives back.
        std::optional<Finding> order;
        for (const auto& [reference, column] : references) {
            const std::optional<OrderTest> test = orderTest(signal, column);
            if (test && (!order || std::abs(test->rho) > std::abs(order->strength) + 1e-9)) {
                order = Finding();
                order->signal = signal.name;
                order->reference = reference;
                order->strength = test->rho;
                order->copies = test->copies;
            }
        }
        if (order)
            report.findings.append(*order);
        if (report.unreadable.size() == rows)
            continue;
        std::vector<QString> keys;
        keys.reserve(static_cast<size_t>(rows));
        for (const std::optional<Value>& value : signal.values)
            keys.push_back(groupKey(value));
        int count = 0;
        const std::vector<int> groups = groupsOf(keys, count);
        if (!fewGroups(count))
            continue;
        for (const Split& split : splits) {
            if (const auto test = groupsTest(groups, count, split.groups, split.count)) {
                Finding f;
                f.kind = Finding::Kind::Groups;
                f.signal = signal.name;
                f.reference = split.reference;
                f.strength = test->v;
                f.copies = test->copies;
                f.values = count;
                report.findings.append(f);
                break;
            }
        }
    }
    for (const RowData& d : data)
        report.findings.append(d.holds);
    return report;
}

}  // namespace KeyAudit

namespace {

QString rhoText(double rho)
{
    return QString::number(rho, 'f', 2);
}

QString orderText(const Finding& f)
{
    const bool down = f.strength < 0;
    QString line;
    switch (f.reference) {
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
    return line.arg(f.signal, rhoText(f.strength), QString::number(f.copies));
}

QString findingText(const KeyFile& key, const Finding& f)
{
    switch (f.kind) {
    case Finding::Kind::Order:
        return orderText(f);
    case Finding::Kind::Groups:
        return (f.reference == Reference::SourceFolders
                    ? KeyTexts::tr("%1: its %2 values sort the copies into the sources' folders "
                                   "(Cramer's V %3 over %4 copies)")
                    : KeyTexts::tr("%1: its %2 values sort the copies by the prefixes of the "
                                   "sources' names (Cramer's V %3 over %4 copies)"))
            .arg(f.signal, QString::number(f.values), rhoText(f.strength),
                 QString::number(f.copies));
    case Finding::Kind::HoldsName:
    case Finding::Kind::HoldsFolder: {
        const QString copy = KeyOutput::oneLine(KeyOutput::shown(key.copyName(key.rows()[f.row])));
        return (f.kind == Finding::Kind::HoldsName
                    ? KeyTexts::tr("%1 of %2 holds its source's name")
                    : KeyTexts::tr("%1 of %2 holds the name of its source's folder"))
            .arg(f.signal, copy);
    }
    }
    return f.signal;
}

void say(const KeyProgram::Streams& s, const QString& line)
{
    s.err(KeyOutput::local(line + u'\n'));
}

}  // namespace

namespace KeyAudit {

int command(const QList<QByteArray>& args, const KeyProgram::Streams& streams)
{
    QList<QByteArray> positional;
    bool quiet = false;
    bool options = true;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QByteArray& a = args[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--quiet") {
            quiet = true;
        } else if (options && a.startsWith("--")) {
            throw KeyError(KeyTexts::tr("Unknown option \"%1\".").arg(KeyOutput::shown(a)) + u'\n' +
                           KeyTexts::tr("Try \"tallowick-key --help\"."));
        } else {
            positional.append(a);
        }
    }
    if (positional.size() != 1)
        throw KeyError(
            KeyTexts::tr("Usage: %1").arg(QStringLiteral("tallowick-key audit KEY [--quiet]")) +
            u'\n' + KeyTexts::tr("Try \"tallowick-key --help\"."));
    const KeyFile key = KeyFile::read(positional[0]);
    const AuditReport report = run(key);

    for (const Finding& f : report.findings)
        streams.out(KeyOutput::local(findingText(key, f) + u'\n'));
    for (const CheckFault& f : report.unreadable) {
        const QString copy = KeyOutput::oneLine(KeyOutput::shown(key.rows()[f.row].copy));
        say(streams,
            f.kind == CheckFault::Kind::Missing ? KeyTexts::tr("%1: missing; not audited").arg(copy)
                : f.kind == CheckFault::Kind::NotRegular
                ? KeyTexts::tr("%1: not a regular file; not read").arg(copy)
                : KeyTexts::tr("%1: unreadable: %2").arg(copy, qt_error_string(f.error)));
    }
    for (const int row : report.metadataUnreadable) {
        say(streams,
            KeyTexts::tr("%1: its metadata cannot be read; not audited")
                .arg(KeyOutput::oneLine(KeyOutput::shown(key.rows()[row].copy))));
    }
    const auto notRead = report.unreadable.size() + report.metadataUnreadable.size();
    if (!quiet) {
        const QString copies = QString::number(report.copies);
        QString summary = report.findings.isEmpty()
            ? KeyTexts::tr("%1 copies: nothing found that gives the blind away").arg(copies)
            : KeyTexts::tr("%1 copies: %2 findings that give the blind away")
                  .arg(copies, QString::number(report.findings.size()));
        if (notRead > 0)
            summary += KeyTexts::tr("; %1 copies not audited").arg(QString::number(notRead));
        streams.out(KeyOutput::local(summary + u'\n'));
    }
    if (notRead > 0)
        return KeyProgram::ExitBadInput;
    return report.findings.isEmpty() ? KeyProgram::ExitOk : KeyProgram::ExitRowsFailed;
}

}  // namespace KeyAudit
