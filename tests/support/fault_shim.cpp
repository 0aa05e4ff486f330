// A library for LD_PRELOAD that makes chosen libc calls fail on demand, for tests of how the
// program meets interrupted calls and file systems that lack a feature.
//
// Interrupted calls ("eintr" list): each named call fails with EINTR, doing nothing, on every
// other call made by the same thread, starting with the first. A caller that retries an
// interrupted call at once thus sees every one of its calls interrupted exactly once and then
// succeed; a caller that does not retry sees the failure.
//
// Refused features ("refuse" list), as a FAT file system refuses them:
//   link       link() and linkat() fail with EPERM (no hard links)
//   fchmod     fchmod() fails with EPERM (no permission bits)
//   tmpfile    open()/openat() with O_TMPFILE fail with EOPNOTSUPP (no anonymous files)
//   noreplace  renameat2() with RENAME_NOREPLACE fails with EINVAL (no such flag)
//   syncfs     syncfs() fails with EIO (a write the file system lost)
//   futimens   futimens() fails with EPERM (no times set)
//
// The lists are comma-separated names ("eintr" also takes "all"), read at load time from
// TALLOWICK_EINTR and TALLOWICK_REFUSE, and changed at run time by tallowick_faults_set() (a
// test finds it with dlsym, so the same test runs with and without the library). Every call
// that reaches the real function is counted (tallowick_faults_count), with or without faults.
//
// A kill on a call (tallowick_faults_kill_at): the process kills itself with SIGKILL when it
// makes the named call for the n-th time from then on, before the call does anything: a kill
// at a point of the program's work chosen exactly.
//
// A failure on a call (tallowick_faults_fail_at): the n-th call of the named call from then on
// fails with the given errno, doing nothing. Besides the calls below, "create" names an open
// that makes a file (O_CREAT | O_EXCL, or O_TMPFILE) and "fsync-file" an fsync of anything but
// a folder.
//
// Short writes (tallowick_faults_short_writes): write() and pwrite() write half of what they
// are given (at least one byte), as a full disk or a signal may make them.
//
// A log of calls (tallowick_faults_log_start, tallowick_faults_log): the order in which the
// calls that make, write, flush and name files were made, as "create,pwrite,fsync-file,
// renameat,fsync-dir"; a folder's fsync is "fsync-dir".
//
// The calls covered: open, open64, openat, openat64, link, linkat, rename, renameat,
// renameat2, unlinkat, mkdirat, fchmod, fchown, futimens, read, pread, pread64, write,
// pwrite, pwrite64, fsync, fdatasync, syncfs, copy_file_range, ftruncate, ftruncate64,
// fallocate, fallocate64, ioctl. close is never touched (retrying it would be wrong).

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Call : unsigned {
    Open,
    Open64,
    Openat,
    Openat64,
    Link,
    Linkat,
    Rename,
    Renameat,
    Renameat2,
    Unlinkat,
    Mkdirat,
    Fchmod,
    Fchown,
    Futimens,
    Read,
    Pread,
    Pread64,
    Write,
    Pwrite,
    Pwrite64,
    Fsync,
    Fdatasync,
    Syncfs,
    CopyFileRange,
    Ftruncate,
    Ftruncate64,
    Fallocate,
    Fallocate64,
    Ioctl,
    CallCount
};

const char* const kNames[CallCount] = {
    "open",      "open64",      "openat",    "openat64",    "link",    "linkat",
    "rename",    "renameat",    "renameat2", "unlinkat",    "mkdirat", "fchmod",
    "fchown",    "futimens",    "read",      "pread",       "pread64", "write",
    "pwrite",    "pwrite64",    "fsync",     "fdatasync",   "syncfs",  "copy_file_range",
    "ftruncate", "ftruncate64", "fallocate", "fallocate64", "ioctl",
};

enum Refusal : unsigned {
    RefuseLink = 1,
    RefuseFchmod = 2,
    RefuseTmpfile = 4,
    RefuseNoReplace = 8,
    RefuseSyncfs = 16,
    RefuseFutimens = 32
};

std::atomic<unsigned long long> g_eintr {0};
std::atomic<unsigned> g_refuse {0};
std::atomic<unsigned long> g_counts[CallCount];
thread_local unsigned long long t_interrupted = 0;  // bit set: the last call was interrupted
std::atomic<int> g_killCall {-1};
std::atomic<unsigned long> g_killCountdown {0};
std::atomic<int> g_failCall {-1};
std::atomic<unsigned long> g_failCountdown {0};
std::atomic<int> g_failErrno {0};
std::atomic<bool> g_shortWrites {false};
// The pseudo-calls of fail_at and of the log, numbered after the real ones.
constexpr int kCreate = CallCount;
constexpr int kFsyncFile = CallCount + 1;

char g_log[1 << 16];
std::atomic<size_t> g_logAt {0};
std::atomic<bool> g_logging {false};

void logCall(const char* name)
{
    if (!g_logging.load(std::memory_order_relaxed))
        return;
    const size_t length = std::strlen(name) + 1;
    const size_t at = g_logAt.fetch_add(length);
    if (at + length >= sizeof g_log)
        return;
    std::memcpy(g_log + at, name, length - 1);
    g_log[at + length - 1] = ',';
}

// True when this call, or the pseudo-call `also`, is the one to fail now (errno is then set).
bool failNow(int call, int also = -1)
{
    const int chosen = g_failCall.load(std::memory_order_relaxed);
    if (chosen < 0 || (chosen != call && chosen != also))
        return false;
    if (g_failCountdown.fetch_sub(1) != 1)
        return false;
    g_failCall.store(-1);
    errno = g_failErrno.load();
    return true;
}

size_t shortened(size_t size)
{
    return g_shortWrites.load(std::memory_order_relaxed) && size > 1 ? (size + 1) / 2 : size;
}

int callIndex(const char* name, size_t length)
{
    for (unsigned i = 0; i < CallCount; ++i)
        if (std::strlen(kNames[i]) == length && std::strncmp(kNames[i], name, length) == 0)
            return static_cast<int>(i);
    if (length == 6 && std::strncmp(name, "create", 6) == 0)
        return kCreate;
    if (length == 10 && std::strncmp(name, "fsync-file", 10) == 0)
        return kFsyncFile;
    return -1;
}

// Calls each comma-separated word of `list` with its text and length.
template <typename F>
void forEachWord(const char* list, F&& f)
{
    while (list && *list) {
        const char* end = std::strchr(list, ',');
        const size_t length = end ? static_cast<size_t>(end - list) : std::strlen(list);
        if (length > 0)
            f(list, length);
        list = end ? end + 1 : nullptr;
    }
}

unsigned long long eintrMask(const char* list)
{
    unsigned long long mask = 0;
    forEachWord(list, [&](const char* word, size_t length) {
        if (length == 3 && std::strncmp(word, "all", 3) == 0)
            mask = (1ULL << CallCount) - 1;
        else if (const int i = callIndex(word, length); i >= 0)
            mask |= 1ULL << i;
        else
            std::fprintf(stderr, "fault shim: no call named %.*s\n", static_cast<int>(length),
                         word);
    });
    return mask;
}

unsigned refuseMask(const char* list)
{
    unsigned mask = 0;
    forEachWord(list, [&](const char* word, size_t length) {
        const auto is = [&](const char* name) {
            return std::strlen(name) == length && std::strncmp(word, name, length) == 0;
        };
        if (is("link"))
            mask |= RefuseLink;
        else if (is("fchmod"))
            mask |= RefuseFchmod;
        else if (is("tmpfile"))
            mask |= RefuseTmpfile;
        else if (is("noreplace"))
            mask |= RefuseNoReplace;
        else if (is("syncfs"))
            mask |= RefuseSyncfs;
        else if (is("futimens"))
            mask |= RefuseFutimens;
        else
            std::fprintf(stderr, "fault shim: nothing to refuse named %.*s\n",
                         static_cast<int>(length), word);
    });
    return mask;
}

__attribute__((constructor)) void readEnvironment()
{
    g_eintr.store(eintrMask(std::getenv("TALLOWICK_EINTR")));
    g_refuse.store(refuseMask(std::getenv("TALLOWICK_REFUSE")));
}

// True when this call is to fail with EINTR (errno is then set).
bool interrupt(Call call)
{
    if (g_killCall.load(std::memory_order_relaxed) == static_cast<int>(call) &&
        g_killCountdown.fetch_sub(1) == 1)
        ::raise(SIGKILL);
    const unsigned long long bit = 1ULL << call;
    if (!(g_eintr.load(std::memory_order_relaxed) & bit)) {
        t_interrupted &= ~bit;
        return false;
    }
    t_interrupted ^= bit;
    if (t_interrupted & bit) {
        errno = EINTR;
        return true;
    }
    return false;
}

bool refused(unsigned what, int err)
{
    if (!(g_refuse.load(std::memory_order_relaxed) & what))
        return false;
    errno = err;
    return true;
}

template <typename F>
F real(Call call)
{
    static void* cache[CallCount];
    void* f = __atomic_load_n(&cache[call], __ATOMIC_ACQUIRE);
    if (!f) {
        f = ::dlsym(RTLD_NEXT, kNames[call]);
        __atomic_store_n(&cache[call], f, __ATOMIC_RELEASE);
    }
    return reinterpret_cast<F>(f);
}

// The real function of `call`, counted.
template <typename F>
F counted(Call call)
{
    g_counts[call].fetch_add(1, std::memory_order_relaxed);
    return real<F>(call);
}

bool takesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int openCommon(Call call, int dirfd, const char* path, int flags, mode_t mode)
{
    if (interrupt(call))
        return -1;
    if ((flags & O_TMPFILE) == O_TMPFILE && refused(RefuseTmpfile, EOPNOTSUPP))
        return -1;
    const bool creates =
        (flags & O_TMPFILE) == O_TMPFILE || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
    if (failNow(call, creates ? kCreate : -1))
        return -1;
    if (creates)
        logCall("create");
    if (call == Open || call == Open64)
        return counted<int (*)(const char*, int, ...)>(call)(path, flags, mode);
    return counted<int (*)(int, const char*, int, ...)>(call)(dirfd, path, flags, mode);
}

}  // namespace

extern "C" {

// Sets both lists; a null list leaves that one as it is.
__attribute__((visibility("default"))) void tallowick_faults_set(const char* eintr,
                                                                 const char* refuse)
{
    if (eintr)
        g_eintr.store(eintrMask(eintr));
    if (refuse)
        g_refuse.store(refuseMask(refuse));
}

// How often the named call reached the real function since the last reset.
__attribute__((visibility("default"))) unsigned long tallowick_faults_count(const char* name)
{
    const int i = callIndex(name, std::strlen(name));
    return i < 0 ? 0 : g_counts[i].load();
}

// Kills the process on its `nth` call of `name` from now on (1: the next one).
__attribute__((visibility("default"))) void tallowick_faults_kill_at(const char* name,
                                                                     unsigned long nth)
{
    g_killCountdown.store(nth);
    g_killCall.store(callIndex(name, std::strlen(name)));
}

// Fails the `nth` call of `name` from now on (1: the next one) with `err`.
__attribute__((visibility("default"))) void tallowick_faults_fail_at(const char* name,
                                                                     unsigned long nth, int err)
{
    g_failErrno.store(err);
    g_failCountdown.store(nth);
    g_failCall.store(callIndex(name, std::strlen(name)));
}

__attribute__((visibility("default"))) void tallowick_faults_short_writes(bool on)
{
    g_shortWrites.store(on);
}

// Starts the log afresh.
__attribute__((visibility("default"))) void tallowick_faults_log_start()
{
    g_logAt.store(0);
    g_logging.store(true);
}

// The log so far, its calls each followed by a comma.
__attribute__((visibility("default"))) const char* tallowick_faults_log()
{
    const size_t at = g_logAt.load();
    g_log[at < sizeof g_log ? at : sizeof g_log - 1] = '\0';
    return g_log;
}

__attribute__((visibility("default"))) void tallowick_faults_reset_counts()
{
    for (std::atomic<unsigned long>& count : g_counts)
        count.store(0);
}

#define TALLOWICK_MODE_ARG(flags)                                                                  \
    mode_t mode = 0;                                                                               \
    if (takesMode(flags)) {                                                                        \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        mode = static_cast<mode_t>(va_arg(args, unsigned));                                        \
        va_end(args);                                                                              \
    }

int open(const char* path, int flags, ...)
{
    TALLOWICK_MODE_ARG(flags)
    return openCommon(Open, AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    TALLOWICK_MODE_ARG(flags)
    return openCommon(Open64, AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    TALLOWICK_MODE_ARG(flags)
    return openCommon(Openat, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    TALLOWICK_MODE_ARG(flags)
    return openCommon(Openat64, dirfd, path, flags, mode);
}

int link(const char* from, const char* to)
{
    if (interrupt(Link) || refused(RefuseLink, EPERM))
        return -1;
    return counted<int (*)(const char*, const char*)>(Link)(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    if (interrupt(Linkat) || refused(RefuseLink, EPERM))
        return -1;
    if (failNow(Linkat))
        return -1;
    logCall("linkat");
    return counted<int (*)(int, const char*, int, const char*, int)>(Linkat)(fromDir, from, toDir,
                                                                             to, flags);
}

int rename(const char* from, const char* to)
{
    if (interrupt(Rename))
        return -1;
    return counted<int (*)(const char*, const char*)>(Rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (interrupt(Renameat))
        return -1;
    if (failNow(Renameat))
        return -1;
    logCall("renameat");
    return counted<int (*)(int, const char*, int, const char*)>(Renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
    if (interrupt(Renameat2) || ((flags & kNoReplace) && refused(RefuseNoReplace, EINVAL)))
        return -1;
    if (failNow(Renameat2))
        return -1;
    logCall("renameat2");
    return counted<int (*)(int, const char*, int, const char*, unsigned)>(Renameat2)(
        fromDir, from, toDir, to, flags);
}

int unlinkat(int dir, const char* path, int flags)
{
    if (interrupt(Unlinkat))
        return -1;
    if (failNow(Unlinkat))
        return -1;
    logCall("unlinkat");
    return counted<int (*)(int, const char*, int)>(Unlinkat)(dir, path, flags);
}

int mkdirat(int dir, const char* path, mode_t mode)
{
    if (interrupt(Mkdirat))
        return -1;
    return counted<int (*)(int, const char*, mode_t)>(Mkdirat)(dir, path, mode);
}

int fchmod(int fd, mode_t mode)
{
    if (interrupt(Fchmod) || refused(RefuseFchmod, EPERM))
        return -1;
    if (failNow(Fchmod))
        return -1;
    return counted<int (*)(int, mode_t)>(Fchmod)(fd, mode);
}

int fchown(int fd, uid_t uid, gid_t gid)
{
    if (interrupt(Fchown))
        return -1;
    if (failNow(Fchown))
        return -1;
    return counted<int (*)(int, uid_t, gid_t)>(Fchown)(fd, uid, gid);
}

int futimens(int fd, const struct timespec times[2])
{
    if (interrupt(Futimens) || refused(RefuseFutimens, EPERM))
        return -1;
    return counted<int (*)(int, const struct timespec*)>(Futimens)(fd, times);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    if (interrupt(Read))
        return -1;
    return counted<ssize_t (*)(int, void*, size_t)>(Read)(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t at)
{
    if (interrupt(Pread))
        return -1;
    if (failNow(Pread))
        return -1;
    return counted<ssize_t (*)(int, void*, size_t, off_t)>(Pread)(fd, buffer, size, at);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t at)
{
    if (interrupt(Pread64))
        return -1;
    return counted<ssize_t (*)(int, void*, size_t, off_t)>(Pread64)(fd, buffer, size, at);
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    if (interrupt(Write))
        return -1;
    if (failNow(Write))
        return -1;
    logCall("write");
    size = shortened(size);
    return counted<ssize_t (*)(int, const void*, size_t)>(Write)(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t at)
{
    if (interrupt(Pwrite))
        return -1;
    if (failNow(Pwrite))
        return -1;
    logCall("pwrite");
    size = shortened(size);
    return counted<ssize_t (*)(int, const void*, size_t, off_t)>(Pwrite)(fd, buffer, size, at);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t at)
{
    if (interrupt(Pwrite64))
        return -1;
    if (failNow(Pwrite64))
        return -1;
    logCall("pwrite");
    size = shortened(size);
    return counted<ssize_t (*)(int, const void*, size_t, off_t)>(Pwrite64)(fd, buffer, size, at);
}

int fsync(int fd)
{
    if (interrupt(Fsync))
        return -1;
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (failNow(Fsync, folder ? -1 : kFsyncFile))
        return -1;
    logCall(folder ? "fsync-dir" : "fsync-file");
    return counted<int (*)(int)>(Fsync)(fd);
}

int fdatasync(int fd)
{
    if (interrupt(Fdatasync))
        return -1;
    return counted<int (*)(int)>(Fdatasync)(fd);
}

int syncfs(int fd)
{
    if (interrupt(Syncfs) || refused(RefuseSyncfs, EIO))
        return -1;
    if (failNow(Syncfs))
        return -1;
    logCall("syncfs");
    return counted<int (*)(int)>(Syncfs)(fd);
}

ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, size_t size, unsigned flags)
{
    if (interrupt(CopyFileRange))
        return -1;
    return counted<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>(CopyFileRange)(
        in, inAt, out, outAt, size, flags);
}

int ftruncate(int fd, off_t size)
{
    if (interrupt(Ftruncate))
        return -1;
    if (failNow(Ftruncate))
        return -1;
    logCall("ftruncate");
    return counted<int (*)(int, off_t)>(Ftruncate)(fd, size);
}

int ftruncate64(int fd, off_t size)
{
    if (interrupt(Ftruncate64))
        return -1;
    if (failNow(Ftruncate64))
        return -1;
    logCall("ftruncate");
    return counted<int (*)(int, off_t)>(Ftruncate64)(fd, size);
}

int fallocate(int fd, int mode, off_t at, off_t size)
{
    if (interrupt(Fallocate))
        return -1;
    if (failNow(Fallocate))
        return -1;
    logCall("fallocate");
    return counted<int (*)(int, int, off_t, off_t)>(Fallocate)(fd, mode, at, size);
}

int fallocate64(int fd, int mode, off_t at, off_t size)
{
    if (interrupt(Fallocate64))
        return -1;
    return counted<int (*)(int, int, off_t, off_t)>(Fallocate64)(fd, mode, at, size);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (interrupt(Ioctl))
        return -1;
    return counted<int (*)(int, unsigned long, ...)>(Ioctl)(fd, request, argument);
}

}  // extern "C"
