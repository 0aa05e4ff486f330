#include "key/key_check.h"

#include "key/key_file.h"
#include "key/row_threads.h"
#include "platform/eintr.h"
#include "platform/file_descriptor.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Kind = CheckFault::Kind;

constexpr size_t kChunk = 1 << 20;
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
const QByteArray kRoot(1, kPathSeparatorByte);

// What one row came to; `fault` empty when the copy is exact.
struct RowResult {
    std::optional<CheckFault> fault;
    qint64 sourceSize = -1;
    qint64 copySize = -1;
};

// Reads up to `size` bytes from `offset`; the count read (short only at the end of the file), -1
// on failure.
ssize_t readAt(int fd, char* buffer, size_t size, qint64 offset)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = retryEintr([&] {
            return ::pread(fd, buffer + got, size - got,
                           static_cast<off_t>(offset) + static_cast<off_t>(got));
        });
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Room for a block of each of two files, one set per thread.
struct Buffers {
    std::unique_ptr<char[]> first {new char[kChunk]};
    std::unique_ptr<char[]> second {new char[kChunk]};
};

// A folder's path with repeated and trailing separators dropped; the root for an empty one.
QByteArray cleanFolder(const QByteArray& path)
{
    QByteArray out;
    out.reserve(path.size());
    for (const char c : path) {
        if (c != kPathSeparatorByte || !out.endsWith(kPathSeparatorByte))
            out += c;
    }
    while (out.endsWith(kPathSeparatorByte))
        out.chop(1);
    return out.isEmpty() ? kRoot : out;
}

// What sets a copy's faults apart from its source's: a copy is never opened through a link at
// its name; a source is, as the listing follows a link to a file.
struct Side {
    bool followLinks;
    Kind gone;
    Kind notRegular;
    Kind unreadable;
};
constexpr Side kCopy {false, Kind::Missing, Kind::NotRegular, Kind::CopyUnreadable};
constexpr Side kSource {true, Kind::SourceGone, Kind::SourceNotRegular, Kind::SourceUnreadable};

// A regular file open for reading, and its size.
struct OpenFile {
    FileDescriptor fd;
    qint64 size = -1;
};

// Opens `path` (relative to the folder `dir`) into `file` when it is a regular file; the fault
// otherwise. The entry is looked at before it is opened, so a FIFO or device is never opened,
// and the open file again, in case the entry changed in between.
std::optional<CheckFault> openRegular(int dir, const char* path, const Side& side, int row,
                                      OpenFile& file)
{
    const auto fault = [row](Kind kind, int error, unsigned fileType) {
        return CheckFault {.row = row, .kind = kind, .error = error, .fileType = fileType};
    };
    // A call on the entry that failed with `error`: gone where the entry or a folder on its
    // path is not there, else unreadable.
    const auto failed = [&](int error) {
        return fault(error == ENOENT || error == ENOTDIR ? side.gone : side.unreadable, error, 0);
    };
    struct stat st {};
    if (::fstatat(dir, path, &st, side.followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode))
        return fault(side.notRegular, 0, st.st_mode);
    file.fd.reset(retryEintr(
        [&] { return ::openat(dir, path, kReadFlags | (side.followLinks ? 0 : O_NOFOLLOW)); }));
    if (file.fd.get() < 0) {
        const int error = errno;
        if (error == ELOOP && !side.followLinks)
            return fault(side.notRegular, error, S_IFLNK);  // a link put there since
        return failed(error);
    }
    if (::fstat(file.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        file.fd.reset(-1);
        return fault(side.notRegular, 0, st.st_mode);
    }
    file.size = st.st_size;
    return std::nullopt;
}

// How the bytes of two files compared; `error` (errno) tells why one could not be read.
struct Comparison {
    enum class Outcome { Same, Different, FirstUnreadable, SecondUnreadable };
    Outcome outcome = Outcome::Same;
    int error = 0;
};

// Compares two files block by block from their start, the first read first; files of two sizes
// differ unread, and two that both end early at the same byte are the same. `bytesRead`, when
// given, counts what was read.
Comparison compareBytes(const OpenFile& first, const OpenFile& second, const Buffers& buffers,
                        std::atomic<qint64>* bytesRead)
{
    using Outcome = Comparison::Outcome;
    if (first.size != second.size)
        return {Outcome::Different, 0};
    if (first.size > static_cast<qint64>(kChunk)) {
        ::posix_fadvise(first.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        ::posix_fadvise(second.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    char* const a = buffers.first.get();
    char* const b = buffers.second.get();
    for (qint64 at = 0; at < first.size;) {
        const size_t want = static_cast<size_t>(std::min<qint64>(first.size - at, kChunk));
        const ssize_t gotFirst = readAt(first.fd.get(), a, want, at);
        if (gotFirst < 0)
            return {Outcome::FirstUnreadable, errno};
        const ssize_t gotSecond = readAt(second.fd.get(), b, want, at);
        if (gotSecond < 0)
            return {Outcome::SecondUnreadable, errno};
        if (bytesRead)
            bytesRead->fetch_add(gotFirst + gotSecond, std::memory_order_relaxed);
        if (gotFirst != gotSecond || std::memcmp(a, b, static_cast<size_t>(gotFirst)) != 0)
            return {Outcome::Different, 0};
        if (static_cast<size_t>(gotFirst) < want)
            break;  // both ended early, at the same byte
        at += gotFirst;
    }
    return {};
}

// A digest of a whole file, to find which source a wrong copy holds; empty when unreadable.
QByteArray digest(const OpenFile& file, const Buffers& buffers)
{
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    char* const buffer = buffers.first.get();
    for (qint64 at = 0;;) {
        const ssize_t n = readAt(file.fd.get(), buffer, kChunk, at);
        if (n < 0)
            return {};
        hash.addData(QByteArrayView(buffer, n));
        if (static_cast<size_t>(n) < kChunk)
            break;
        at += n;
    }
    return hash.result();
}

class Checker {
public:
    Checker(const KeyFile& key, int folder) : m_key(key), m_folder(folder) {}

    // The copy in the copies' folder, or the fault.
    std::optional<CheckFault> openCopy(int row, OpenFile& file) const
    {
        if (m_folder < 0) {
            const Kind kind = m_folderError == ENOENT ? Kind::Missing : Kind::CopyUnreadable;
            return CheckFault {.row = row, .kind = kind, .error = m_folderError};
        }
        return openRegular(m_folder, m_key.copyName(m_key.rows()[row]).constData(), kCopy, row,
                           file);
    }

    // The source at its path, or the fault.
    std::optional<CheckFault> openSource(int row, OpenFile& file) const
    {
        return openRegular(AT_FDCWD, m_key.rows()[row].source.constData(), kSource, row, file);
    }

    RowResult checkRow(int index, const Buffers& buffers, std::atomic<qint64>& bytes) const
    {
        using Outcome = Comparison::Outcome;
        RowResult out;
        OpenFile copy;
        OpenFile source;
        if ((out.fault = openCopy(index, copy)) || (out.fault = openSource(index, source)))
            return out;
        out.copySize = copy.size;
        out.sourceSize = source.size;
        const Comparison c = compareBytes(source, copy, buffers, &bytes);
        if (c.outcome == Outcome::Same)
            return out;
        const Kind kind = c.outcome == Outcome::FirstUnreadable ? Kind::SourceUnreadable
            : c.outcome == Outcome::SecondUnreadable            ? Kind::CopyUnreadable
                                                                : Kind::Different;
        out.fault = CheckFault {.row = index, .kind = kind, .error = c.error};
        return out;
    }

    void setFolderError(int error) { m_folderError = error; }

private:
    const KeyFile& m_key;
    int m_folder;
    int m_folderError = 0;
};

// Every row checked on `threads` threads (0: one a core, at most 8); `progress` called on this
// thread now and then.
std::vector<RowResult> checkRows(const Checker& checker, int rows, int threads,
                                 const std::function<void(int, qint64)>& progress)
{
    threads = rowThreads(threads, rows);

    std::vector<RowResult> results(static_cast<size_t>(rows));
    std::atomic<int> next {0};
    std::atomic<int> done {0};
    std::atomic<qint64> bytes {0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = threads;
    auto work = [&] {
        const Buffers buffers;
        for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < rows;) {
            results[static_cast<size_t>(i)] = checker.checkRow(i, buffers, bytes);
            done.fetch_add(1, std::memory_order_relaxed);
        }
        const std::lock_guard lock(mutex);
        if (--running == 0)
            finished.notify_all();
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    {
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return running == 0; })) {
            if (progress) {
                lock.unlock();
                progress(done.load(), bytes.load());
                lock.lock();
            }
        }
    }
    for (std::thread& t : pool)
        t.join();
    return results;
}

// A wrong copy may hold another row's source: digests among equal sizes, then the bytes.
void findSourcesHeld(const Checker& checker, std::vector<RowResult>& results)
{
    const int rows = static_cast<int>(results.size());
    QSet<qint64> wrongSizes;
    for (const RowResult& r : results) {
        if (r.fault && r.fault->kind == Kind::Different)
            wrongSizes.insert(r.copySize);
    }
    if (wrongSizes.isEmpty())
        return;
    const Buffers buffers;
    QMultiHash<QByteArray, int> sources;
    for (int i = 0; i < rows; ++i) {
        const RowResult& r = results[static_cast<size_t>(i)];
        OpenFile source;
        if (r.sourceSize < 0 || !wrongSizes.contains(r.sourceSize) || checker.openSource(i, source))
            continue;
        const QByteArray d = digest(source, buffers);
        if (!d.isEmpty())
            sources.insert(QByteArray::number(r.sourceSize) + d, i);
    }
    for (int i = 0; i < rows; ++i) {
        RowResult& r = results[static_cast<size_t>(i)];
        OpenFile copy;
        if (!r.fault || r.fault->kind != Kind::Different || checker.openCopy(i, copy))
            continue;
        const QByteArray d = digest(copy, buffers);
        if (d.isEmpty())
            continue;
        const QList<int> same = sources.values(QByteArray::number(r.copySize) + d);
        for (const int other : same) {
            OpenFile source;
            if (other != i && !checker.openSource(other, source) &&
                compareBytes(copy, source, buffers, nullptr).outcome == Comparison::Outcome::Same) {
                r.fault->kind = Kind::HoldsOther;
                r.fault->other = other;
                break;
            }
        }
    }
}

// Whether `file` holds exactly `bytes`, its size already found equal.
bool holdsBytes(const OpenFile& file, QByteArrayView bytes, const Buffers& buffers)
{
    char* const buffer = buffers.first.get();
    for (qsizetype at = 0; at < bytes.size();) {
        const auto want = static_cast<size_t>(std::min<qsizetype>(bytes.size() - at, kChunk));
        if (readAt(file.fd.get(), buffer, want, at) != static_cast<ssize_t>(want) ||
            std::memcmp(buffer, bytes.data() + at, want) != 0)
            return false;
        at += static_cast<qsizetype>(want);
    }
    return true;
}

// Whether the entry `name` of the copies' folder, of status `st` (not followed), is the key's own
// file or holds the key's bytes: its size first, then its bytes, opened as a copy is.
std::optional<KeyLeak> leakOf(const KeyFile& key, int folder, const QByteArray& name,
                              const struct stat& st, std::unique_ptr<Buffers>& buffers)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    if (key.file() && *key.file() == FileIdentity {st.st_dev, st.st_ino})
        return KeyLeak {name, true};
    if (key.bytes().isEmpty() || st.st_size != key.bytes().size())
        return std::nullopt;
    OpenFile file;
    if (openRegular(folder, name.constData(), kCopy, -1, file) || file.size != key.bytes().size())
        return std::nullopt;
    if (!buffers)
        buffers = std::make_unique<Buffers>();
    if (!holdsBytes(file, key.bytes(), *buffers))
        return std::nullopt;
    return KeyLeak {name, false};
}

// The entries of the copies' folder, folders inside it aside: those that give the key away,
// named by a row or not, and the others no row names; each sorted.
void folderEntries(const KeyFile& key, int folder, CheckReport& report)
{
    // The copies, and the sources where the copies went into their own folder (however its
    // path was spelt: "in/" and "in" are one folder).
    QSet<QByteArray> named;
    const QByteArray here = cleanFolder(key.folder());
    for (const KeyRow& row : key.rows()) {
        named.insert(key.copyName(row));
        const qsizetype slash = row.source.lastIndexOf(kPathSeparatorByte);
        if (slash >= 0 && cleanFolder(row.source.first(slash)) == here)
            named.insert(row.source.mid(slash + 1));
    }
    std::unique_ptr<Buffers> buffers;
    if (DIR* dir = ::fdopendir(::dup(folder))) {
        // One stream, read on this thread alone.
        while (const dirent* entry = ::readdir(dir)) {  // NOLINT(concurrency-mt-unsafe)
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            const bool known = ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (known && S_ISDIR(st.st_mode))
                continue;
            if (const auto leak = known ? leakOf(key, folder, name, st, buffers) : std::nullopt)
                report.leaks.append(*leak);
            else if (!named.contains(name))
                report.unnamed.append(name);
        }
        ::closedir(dir);
    }
    std::sort(report.leaks.begin(), report.leaks.end(),
              [](const KeyLeak& a, const KeyLeak& b) { return a.name < b.name; });
    std::sort(report.unnamed.begin(), report.unnamed.end());
}

}  // namespace

namespace KeyCheck {

CheckReport run(const KeyFile& key, const std::function<void(int, qint64)>& progress, int threads)
{
    const char* const folderPath =
        key.folder().isEmpty() ? kRoot.constData() : key.folder().constData();
    const FileDescriptor folder(
        retryEintr([&] { return ::open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    Checker checker(key, folder.get());
    if (folder.get() < 0)
        checker.setFolderError(errno);
    std::vector<RowResult> results =
        checkRows(checker, static_cast<int>(key.rows().size()), threads, progress);
    findSourcesHeld(checker, results);

    CheckReport report;
    for (const RowResult& r : results) {
        if (r.fault)
            report.faults.append(*r.fault);
        else
            ++report.exact;
    }

    if (folder.get() >= 0)
        folderEntries(key, folder.get(), report);
    return report;
}

std::optional<CheckFault> openCopy(int folder, const QByteArray& name, int row, int& fd)
{
    OpenFile file;
    std::optional<CheckFault> fault = openRegular(folder, name.constData(), kCopy, row, file);
    fd = fault ? -1 : file.fd.get();
    if (!fault)
        file.fd.release();
    return fault;
}

}  // namespace KeyCheck
