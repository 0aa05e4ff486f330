/*
 * Exercises a POSIX file system layer against real folders, links, mounts and processes: listing
 * by pattern and attribute, making folders, copying into an opened folder, sweeping up hidden
 * leftovers and flushing. Small helpers turn listings and exceptions into plain values, so that a
 * check is one comparison, and paired data functions feed the rows of the table-driven tests. One
 * folder is filled before the first test and shared, which makes the order of the tests matter for
 * its contents; tests that stage their own damage build temporary folders or mounts. Checks that
 * need root, a file system tool or the preloaded fault library skip themselves where that is
 * absent.
 */
#include "fault_shim.h"
#include "file_helpers.h"
#include "program_log.h"

#include "platform/hidden_files.h"
#include "platform/path_bytes.h"
#include "platform/posix_file_system.h"
#include "platform/sys_error.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Drains one search and sorts what it gave, because a folder is read in no promised order.
// Repeated names are kept, so an entry listed twice makes a comparison fail instead of vanishing.
// An exception from the search passes through to the caller.
QStringList allNames(FileSystem& fs, const QString& pattern, unsigned attributes)
{
    QStringList names;
    auto search = fs.search(pattern, attributes);
    while (auto name = search->next())
        names.append(*name);
    names.sort();
    return names;
}

// A copy as a run makes it: the folder of `target` opened by `fs`, the copy made into it under
// the last name of `target`. False, too, where the folder cannot be opened.
[[nodiscard]] bool copyTo(FileSystem& fs, const QString& existing, const QString& target)
{
    // Only splits the text and does not ask the disk: "/t/out/0000.jpg" gives the folder "/t/out"
    // and the name "0000.jpg". A name that itself holds a separator would be split as well, so
    // tests of such names call copyInto directly.
    const QFileInfo place(target);
    try {
        // The opened folder is a temporary that lives for this one copy, so every call opens the
        // folder anew. Tests about what one opened folder does over several copies hold on to a
        // destination of their own.
        return fs.openDestination(place.path())->copyInto(existing, place.fileName());
    } catch (const SysError&) {
        return false;
    }
}

// Turns a thrown SysError into its number and a normal return into 0, so a table row can expect
// success and failure through the same column. Exceptions of other types are not caught and fail
// the test.
int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const SysError& e) {
        return e.number();
    }
    return 0;
}

// Each byte depends on its index alone, so a shorter sample is a prefix of a longer one and a file
// can be checked knowing only its size. The i / 7 term breaks the 256-byte period of i * 131: byte
// 0 is 0 but byte 256 is 36, so a block copied to the wrong offset shows. The product stays within
// int up to about 16 million bytes; larger files are made from repeated blocks.
QByteArray sample(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return data;
}

// A small tmpfs of its own; empty path when this machine does not allow mounting.
class SmallTmpfs {
public:
    // Tries the mount only as root and remembers whether it worked, leaving the caller to skip or
    // to go on without it. The mount covers whatever the folder held, so files for the test have
    // to be written after this object is made.
    explicit SmallTmpfs(const QString& path, const char* options) : m_path(path)
    {
        if (::geteuid() == 0 &&
            ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options) == 0)
            m_mounted = true;
    }
    // Users declare this object after the QTemporaryDir it covers, so it is destroyed first and
    // the mount is gone before the folder is removed. MNT_DETACH takes the mount out of the tree
    // at once, even if something in it is still open.
    ~SmallTmpfs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    // Set only when this object's own mount call succeeded, so the destructor does not unmount
    // something it did not put there.
    bool m_mounted = false;
};

using NewFiles = PosixDestinationFolder::NewFiles;

// Bytes in use on the file system holding `path`.
qint64 usedBytes(const QString& path)
{
    // Counts blocks that are not free, in units of f_frsize: 16384 blocks with 16128 free at 4096
    // bytes each is 256 * 4096, or 1 MiB in use. The figure covers the whole file system, so
    // callers compare two readings taken on a mount that nobody else writes to.
    struct statvfs vfs;
    if (::statvfs(QFile::encodeName(path).constData(), &vfs) != 0)
        return -1;
    return qint64(vfs.f_blocks - vfs.f_bfree) * qint64(vfs.f_frsize);
}

// A file of `size` bytes written in large blocks.
bool makeLargeFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block = sample(1 << 20);
    // The last block is cut to what is left, so the size comes out exact even when it is no
    // multiple of 1 MiB. The content repeats every MiB, which is enough for tests that watch
    // space, timing or equality with the source.
    for (qint64 done = 0; done < size; done += block.size())
        if (f.write(block.constData(), std::min<qint64>(block.size(), size - done)) < 0)
            return false;
    return true;
}

// A file system image of its own, made by `mkfs` and mounted on a loop device, for as long
// as the object lives; `skipped` says why not where that cannot be done here.
class LoopImage {
public:
    // Every early return leaves a reason in `skipped` and the object unmounted; only the full path
    // to the end sets m_mounted. Callers therefore test mounted() first and hand `skipped` to
    // QSKIP.
    LoopImage(const QString& mkfs, const QStringList& options, qint64 size)
    {
        if (::geteuid() != 0) {
            skipped = "mounting a file system image needs root";
            return;
        }
        if (QStandardPaths::findExecutable(mkfs).isEmpty()) {
            skipped = mkfs.toUtf8() + " is not installed";
            return;
        }
        const QString image = m_dir.filePath("image");
        QFile f(image);
        // The order is forced, and || stops at the first step that fails: the image needs its size
        // before mkfs can lay it out, and the mount needs both a made file system and an existing
        // folder. QProcess::execute gives a negative number when the program cannot start or
        // crashes, so comparing with 0 covers that along with an ordinary failure.
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size) || !QDir().mkdir(path()) ||
            QProcess::execute(mkfs, options + QStringList {image}) != 0 ||
            QProcess::execute("mount", {"-o", "loop", image, path()}) != 0) {
            skipped = "no " + mkfs.toUtf8() + " image can be made and mounted here";
            return;
        }
        m_mounted = true;
    }
    // The body runs before the members are destroyed, so the image is unmounted while m_dir still
    // exists, and m_dir then removes the image file and the empty mount point.
    ~LoopImage()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time, so there is one owner for each mount.
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.filePath("mnt"); }
    // Empty once mounted. Kept as bytes because QSKIP takes a plain C string.
    QByteArray skipped;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// The id of a process that has ended.
pid_t endedProcess()
{
    // The child leaves through _exit so that it runs none of the exit handlers it inherited from
    // the test program. The parent's wait is what makes the process truly gone: until it is
    // reaped, its id still names a zombie that a signal check would find.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Builds a name of the shape the hidden files have, with a fixed middle: pid 4321 and use "part"
// give ".tallowick-4321-0123456789abcdef.part". Tests that need several distinct names for one
// process replace the "0123" in it.
QString hiddenName(pid_t pid, const char* use)
{
    return QStringLiteral(".tallowick-%1-0123456789abcdef.%2").arg(pid).arg(QLatin1String(use));
}

}  // namespace

// Makes the enumeration known to Qt's meta-type system, through which addColumn and QFETCH carry a
// column's value. The macro has to stand outside every namespace and before the first use of the
// type as a column.
Q_DECLARE_METATYPE(PosixDestinationFolder::NewFiles)

class TestFileSystem : public QObject {
    Q_OBJECT

private:
    // The shared folder, filled once by initTestCase and listed exactly by searchFilters. Qt Test
    // runs the slots in the order they are declared, so createFolder, which adds "made" here, has
    // to stay below searchFilters; otherwise the "with folders" row would find one folder too
    // many.
    QTemporaryDir m_dir;
    // Made with the default way of creating new files. Tests that choose the way, or that depend
    // on which names a search has already listed, build an instance of their own.
    PosixFileSystem m_fs;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip all the other tests, which is right because they
        // rely on these entries being present.
        QVERIFY(m_dir.isValid());
        // One of every kind of entry.
        QVERIFY(writeFile(path("a.txt"), "a"));
        QVERIFY(writeFile(path("b.jpg"), "b"));
        // A name without a dot, there to show that "*.*" takes it too.
        QVERIFY(writeFile(path("noext"), "n"));
        QVERIFY(writeFile(path("Имя файла.txt"), "c"));
        QVERIFY(writeFile(path(".hidden"), "h"));
        QVERIFY(QDir(m_dir.path()).mkdir("sub"));
        QVERIFY(QDir(m_dir.path()).mkdir(".hdir"));
        QCOMPARE(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
        QVERIFY(QFile::link(path("a.txt"), path("link.txt")));
        // The target "gone" is not created anywhere, so the link dangles. The row "missing" of
        // copyRefusesWhatIsNotARegularFile relies on the same absent name.
        QVERIFY(QFile::link(path("gone"), path("dangling")));
        QVERIFY(QFile::link(path("sub"), path("linkdir")));
    }

    // Each row fixes what one attribute adds to the ordinary files: Directory adds folders and
    // links to folders, Hidden adds dot files, System adds the fifo and the dangling link. The
    // bits do not imply one another: ".hdir" is missing from the Hidden row, which does not ask
    // for folders, and from the Directory row, which does not ask for hidden entries.
    void searchFilters_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<unsigned>("attributes");
        QTest::addColumn<QStringList>("expected");
        const QStringList files {"a.txt", "b.jpg", "link.txt", "noext", "Имя файла.txt"};
        QTest::newRow("ordinary files") << "*.*" << FileAttr::Normal << files;
        QTest::newRow("read-only and archive bits change nothing")
            << "*.*" << (FileAttr::ReadOnly | FileAttr::Archive) << files;
        QTest::newRow("with folders") << "*" << FileAttr::Directory
                                      << QStringList {"a.txt", "b.jpg", "link.txt",     "linkdir",
                                                      "noext", "sub",   "Имя файла.txt"};
        QTest::newRow("hidden too")
            << "*" << FileAttr::Hidden
            << QStringList {".hidden", "a.txt", "b.jpg", "link.txt", "noext", "Имя файла.txt"};
        QTest::newRow("system entries")
            << "*" << FileAttr::System << QStringList {"a.txt",    "b.jpg", "dangling",     "fifo",
                                                       "link.txt", "noext", "Имя файла.txt"};
        QTest::newRow("extension")
            << "*.txt" << FileAttr::Normal << QStringList {"a.txt", "link.txt", "Имя файла.txt"};
        // Wildcards are held to the full length of the name: "a.txt" has one character before the
        // dot and three after it, while "link.txt" has four before it and is left out.
        QTest::newRow("question mark")
            << "?.???" << FileAttr::Normal << QStringList {"a.txt", "b.jpg"};
        QTest::newRow("case-sensitive") << "*.TXT" << FileAttr::Normal << QStringList {};
        QTest::newRow("exact file") << "b.jpg" << FileAttr::Normal << QStringList {"b.jpg"};
        // From here on the pattern holds no wildcard. An exact name goes through the same
        // attribute filter as a listed one, and a name that does not exist gives an empty list,
        // not an error.
        QTest::newRow("exact folder, files only") << "sub" << FileAttr::Normal << QStringList {};
        QTest::newRow("exact folder") << "sub" << FileAttr::Directory << QStringList {"sub"};
        QTest::newRow("exact hidden folder") << ".hdir" << FileAttr::Directory << QStringList {};
        QTest::newRow("exact fifo") << "fifo" << FileAttr::Directory << QStringList {};
        QTest::newRow("missing") << "nothing*" << FileAttr::Directory << QStringList {};
        QTest::newRow("missing exact") << "nothing" << FileAttr::Directory << QStringList {};
    }
    void searchFilters()
    {
        QFETCH(QString, pattern);
        QFETCH(unsigned, attributes);
        QFETCH(QStringList, expected);
        // allNames returns its names sorted, so the expected list is put into the same order and
        // the rows may be written in any order.
        expected.sort();
        QCOMPARE(allNames(m_fs, path(pattern), attributes), expected);
    }

    void searchFolderItself()
    {
        // A path ending in the separator names the folder itself.
        QCOMPARE(allNames(m_fs, "/", FileAttr::Directory), QStringList {"/"});
        // The answer is the folder's own name without the separator, while the root, which has no
        // other name, comes back as "/". The attribute filter still holds: the folder is not found
        // without Directory, and the hidden one is not found with Directory alone.
        QCOMPARE(allNames(m_fs, path("sub/"), FileAttr::Directory), QStringList {"sub"});
        QCOMPARE(allNames(m_fs, path("sub/"), FileAttr::Normal), QStringList {});
        QCOMPARE(allNames(m_fs, path(".hdir/"), FileAttr::Directory), QStringList {});
        QCOMPARE(allNames(m_fs, path("a.txt/"), FileAttr::Directory), QStringList {});
        QCOMPARE(allNames(m_fs, path("missing/"), FileAttr::Directory), QStringList {});
    }

    // A missing folder, or a file standing where the folder should be, is an empty result here.
    // These calls do not go through errorOf, so an exception would fail the test.
    void searchMissingFolderFindsNothing()
    {
        QCOMPARE(allNames(m_fs, path("nowhere/*.*"), FileAttr::Normal), QStringList {});
        QCOMPARE(allNames(m_fs, path("a.txt/*.*"), FileAttr::Normal), QStringList {});
    }

    // Names the system could not accept are errors, unlike names that are merely absent: an empty
    // one, one with a NUL inside, and one of 5000 characters, longer than the 4096 bytes Linux
    // allows a path. The result of search is dropped without calling next, so the error has to
    // come from search itself.
    void searchFailuresPassOn()
    {
        QCOMPARE(errorOf([&] { m_fs.search(QString(), FileAttr::Directory); }),
                 ErrorNumber::BadFileName);
        QCOMPARE(errorOf([&] { m_fs.search(path(QStringLiteral("a") + QChar(0) + "b"), 0); }),
                 ErrorNumber::BadFileName);
        QCOMPARE(errorOf([&] { m_fs.search(path(QString(5000, u'x')), FileAttr::Directory); }),
                 ErrorNumber::BadFileName);
    }

    // Names that are not UTF-8, hold line ends or fill the 255 bytes a name may have: each is
    // listed once, as a text of its own, and copies from its own file.
    void oddNamesListedOnceAndCopied()
    {
        ByteNamedTempDir dir;
        QTemporaryDir out;
        // The 251 letters and ".txt" make exactly 255 bytes, as does the run of \xE9 bytes, which
        // is not valid UTF-8 either. Each file's content includes its own name, so a copy taken
        // from the wrong file is noticed.
        const QList<QByteArray> names {
            "x\xFF",
            "x\xFE",
            "x\xEF\xBF\xBD",  // the valid name both would read as if bytes were replaced
            "line\nbreak.txt",
            "cr\r\nlf.txt",
            QByteArray(251, 'n') + ".txt",
            QByteArray(255, '\xE9'),
        };
        for (const QByteArray& name : names)
            QVERIFY(writeFileBytes(dir.bytes(name), "content of " + name));

        const QStringList listed = allNames(m_fs, dir.filePath("*.*"), FileAttr::Normal);
        // Both checks are needed. The count alone would pass if one name came twice and another
        // was lost; the set of bytes alone would pass if a name came twice and none was lost.
        // Together they say that each file is listed exactly once and that its text encodes back
        // to the original bytes.
        QCOMPARE(listed.size(), names.size());
        QSet<QByteArray> bytes;
        for (const QString& name : listed)
            bytes.insert(*PathBytes::encode(name));
        QCOMPARE(bytes, QSet<QByteArray>(names.begin(), names.end()));
        for (qsizetype i = 0; i < listed.size(); ++i) {
            // The copies get plain numbered names, such as "0003.jpg" for i = 3, so that only the
            // source side of the copy meets the odd names.
            const QString target =
                out.filePath(QStringLiteral("%1.jpg").arg(i, 4, 10, QChar(u'0')));
            QVERIFY(copyTo(m_fs, dir.filePath(listed[i]), target));
            QCOMPARE(readFile(target), "content of " + *PathBytes::encode(listed[i]));
        }
    }

    // The rules are those of DOS wildcards where dots are concerned: "*.*" also takes a name
    // without a dot, and "a.*" also takes plain "a". Elsewhere a dot is an ordinary character, and
    // the pattern has to cover the name from its first character to its last.
    void matchName_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        QTest::newRow("star dot star, no dot") << "*.*"
                                               << "README" << true;
        QTest::newRow("star dot star, dot") << "*.*"
                                            << "a.b.c" << true;
        QTest::newRow("star") << "*"
                              << "" << true;
        QTest::newRow("prefix") << "ab*"
                                << "abc" << true;
        QTest::newRow("prefix miss") << "ab*"
                                     << "xab" << false;
        // Needs a second try by the matcher. In "xaybzb" the second star first stops before the b
        // at index 3, which leaves "zb" unmatched; it has to grow to "ybz" so that the pattern's b
        // meets the last character.
        QTest::newRow("backtrack") << "*a*b"
                                   << "xaybzb" << true;
        QTest::newRow("question needs one") << "a?"
                                            << "a" << false;
        QTest::newRow("trailing dot star on name") << "a.*"
                                                   << "a" << true;
        QTest::newRow("literal dot") << "a.b"
                                     << "axb" << false;
        // A question mark stands for one character, not one byte: the letter it covers here takes
        // two bytes in UTF-8.
        QTest::newRow("cyrillic") << "Ф?йл*"
                                  << "Файл1" << true;
    }
    void matchName()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, match);
        QCOMPARE(PosixFileSystem::matchName(pattern, name), match);
    }

    // A name already in use gives the same error whatever kind of entry holds it. A missing parent
    // and a parent that is a file also share one error. The 300 letters exceed the 255 bytes a
    // name may have.
    void createFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        QTest::newRow("new") << "made" << 0;
        QTest::newRow("name of a folder") << "sub" << ErrorNumber::FileAlreadyExists;
        QTest::newRow("name of a hidden folder") << ".hdir" << ErrorNumber::FileAlreadyExists;
        QTest::newRow("name of a file") << "a.txt" << ErrorNumber::FileAlreadyExists;
        QTest::newRow("missing parent") << "no/such" << ErrorNumber::PathNotFound;
        QTest::newRow("parent is a file") << "a.txt/x" << ErrorNumber::PathNotFound;
        QTest::newRow("too long") << QString(300, u'z') << ErrorNumber::BadFileName;
    }
    void createFolder()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        QCOMPARE(errorOf([&] { m_fs.createFolder(path(name)); }), error);
        if (error == 0)
            QVERIFY(QFileInfo(path(name)).isDir());
    }

    void createFolderReadOnlyFileSystem()
    {
        QTemporaryDir mountPoint;
        // A read-only mount is used because permission bits would not stop root, and root is
        // needed to mount at all.
        SmallTmpfs tmpfs(mountPoint.path(), "size=64k,ro");
        if (!tmpfs.mounted())
            QSKIP("mounting a tmpfs needs root");
        const int error = errorOf([&] { m_fs.createFolder(mountPoint.filePath("x")); });
        QCOMPARE(error, ErrorNumber::PermissionDenied);
    }

    // The copy holds the content and the permission bits, never setuid, setgid or sticky,
    // and the time its folder was opened.
    void copyKeepsContentAndPermissionBits_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<NewFiles>("newFiles");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<uint>("copyMode");
        // The expected mode is the source mode masked with 0777, so 04755 becomes 0755 and 07777
        // becomes 0777. The size 5 MiB + 17 is no multiple of a block, so a copy that lost its
        // short tail would show, and size 0 covers a copy with no data to move.
        QTest::newRow("empty, anonymous") << 0 << NewFiles::Anonymous << 0741u << 0741u;
        QTest::newRow("small setuid, anonymous") << 4096 << NewFiles::Anonymous << 04755u << 0755u;
        QTest::newRow("large, all bits, anonymous")
            << 5 * 1024 * 1024 + 17 << NewFiles::Anonymous << 07777u << 0777u;
        QTest::newRow("empty setgid, hidden name") << 0 << NewFiles::HiddenName << 02750u << 0750u;
        QTest::newRow("small sticky, hidden name")
            << 4096 << NewFiles::HiddenName << 01777u << 0777u;
        QTest::newRow("large, hidden name")
            << 5 * 1024 * 1024 + 17 << NewFiles::HiddenName << 0600u << 0600u;
    }
    void copyKeepsContentAndPermissionBits()
    {
        QFETCH(int, size);
        QFETCH(NewFiles, newFiles);
        QFETCH(uint, mode);
        QFETCH(uint, copyMode);
        PosixFileSystem fs(newFiles);
        QTemporaryDir dir;
        const QString from = dir.filePath("from"), to = dir.filePath("to");
        const QByteArray content = sample(size);
        QVERIFY(writeFile(from, content));
        // The mode is set after the content is written because a write by an ordinary user clears
        // setuid and setgid. The times come last for a like reason: writing would replace them.
        QCOMPARE(::chmod(QFile::encodeName(from).constData(), mode), 0);
        // The source gets a modification time far in the past, so a copy that carried it over
        // would fail the check against `before` by years.
        const struct timespec times[2] = {{1000000000, 5}, {1234567890, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(from).constData(), times, 0), 0);
        struct timespec before;
        QCOMPARE(::clock_gettime(CLOCK_REALTIME, &before), 0);

        QVERIFY(copyTo(fs, from, to));
        QCOMPARE(readFile(to), content);
        // Exactly the two names: with the hidden-name way, this also shows that the temporary name
        // is gone once the copy is done.
        QCOMPARE(entries(dir.path()), QStringList({"from", "to"}));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(to).constData(), &st), 0);
        // Masked with 07777 and not 0777, so that a setuid, setgid or sticky bit carried into the
        // copy makes the comparison fail.
        QCOMPARE(uint(st.st_mode & 07777), copyMode);
        // The file system's clock may lag the wall clock by a tick.
        QVERIFY2(st.st_mtim.tv_sec >= before.tv_sec - 1,
                 qPrintable(QString::number(st.st_mtim.tv_sec)));
    }

    // A source listed as a link to a file is followed; one listed as a plain file and swapped
    // for a link since, one in a listed folder swapped for a link since, or a link that no
    // search listed, is not.
    void sourceFollowedOnlyAsListed_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("copied");  // empty: not copied
        QTest::newRow("listed as a link") << "link.txt" << true << "" << QByteArray("secret");
        QTest::newRow("a link never listed") << "link.txt" << false << "" << QByteArray();
        QTest::newRow("listed as a file") << "plain.txt" << true << "" << QByteArray("plain");
        QTest::newRow("listed as a file, then a link")
            << "plain.txt" << true << "file to link" << QByteArray();
        QTest::newRow("its folder then a link")
            << "plain.txt" << true << "folder to link" << QByteArray();
        QTest::newRow("its folder then another folder")
            << "plain.txt" << true << "folder to folder" << QByteArray();
        // The counterpart of the rows above: the same swap of a folder for a link is followed when
        // the folder was not listed. The refusal therefore rests on what the search recorded, not
        // on the link alone.
        QTest::newRow("a folder never listed, then a link")
            << "plain.txt" << false << "folder to link" << QByteArray("other");
    }
    void sourceFollowedOnlyAsListed()
    {
        QFETCH(QString, source);
        QFETCH(bool, listed);
        QFETCH(QString, change);
        QFETCH(QByteArray, copied);
        QTemporaryDir in, out;
        const QString src = in.filePath("src"), other = in.filePath("other");
        QVERIFY(QDir().mkdir(src));
        QVERIFY(QDir().mkdir(other));
        QVERIFY(writeFile(src + "/plain.txt", "plain"));
        QVERIFY(writeFile(other + "/plain.txt", "other"));
        QVERIFY(writeFile(in.filePath("secret"), "secret"));
        QVERIFY(QFile::link(in.filePath("secret"), src + "/link.txt"));
        // A fresh object for every row, since a file system object remembers what its searches
        // listed and a copy is judged against that memory.
        PosixFileSystem fs;
        if (listed)
            QCOMPARE(allNames(fs, src + "/*.*", FileAttr::Normal),
                     QStringList({"link.txt", "plain.txt"}));
        if (change == "file to link") {
            QVERIFY(QFile::remove(src + "/" + source));
            QVERIFY(QFile::link(in.filePath("secret"), src + "/" + source));
        } else if (change.startsWith("folder to")) {
            // Both folders hold a "plain.txt", so after the swap the source path still leads to a
            // readable regular file. In "folder to folder" even the kind of entry at the path is
            // unchanged, so only the folder's identity can tell the two apart.
            QVERIFY(QDir().rename(src, in.filePath("moved")));
            if (change == "folder to link")
                QVERIFY(QFile::link(other, src));
            else
                QVERIFY(QDir().rename(other, src));
        }
        const QString target = out.filePath("Копия 1.txt");
        // A refused copy must also leave the output folder empty, which the next check covers. An
        // empty `copied` means refusal, so a row cannot use it to expect a copy of an empty file.
        QCOMPARE(copyTo(fs, src + "/" + source, target), !copied.isEmpty());
        QCOMPARE(entries(out.path()),
                 copied.isEmpty() ? QStringList() : QStringList {"Копия 1.txt"});
        if (!copied.isEmpty())
            QCOMPARE(readFile(target), copied);
    }

    // One row for each way of making a new file. The full-disk and the several-threads tests use
    // these same rows, so a way added here is tried there as well.
    void copyNeverOverwrites_data()
    {
        QTest::addColumn<NewFiles>("newFiles");
        QTest::newRow("anonymous") << NewFiles::Anonymous;
        QTest::newRow("hidden name") << NewFiles::HiddenName;
    }
    void copyNeverOverwrites()
    {
        QFETCH(NewFiles, newFiles);
        PosixFileSystem fs(newFiles);
        QTemporaryDir dir;
        const QString from = dir.filePath("from"), to = dir.filePath("to");
        QVERIFY(writeFile(from, "new content"));
        QVERIFY(writeFile(to, "old"));
        QVERIFY(!copyTo(fs, from, to));
        QCOMPARE(readFile(to), QByteArray("old"));
        // A link at the target is not followed either.
        QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("trap")));
        // The link points to a name that does not exist. Creating a file through it would make
        // "elsewhere", so both the refusal and the absence of that file are checked.
        QVERIFY(!copyTo(fs, from, dir.filePath("trap")));
        QVERIFY(!QFile::exists(dir.filePath("elsewhere")));
        QCOMPARE(entries(dir.path()), QStringList({"from", "to", "trap"}));
    }

    void copyRefusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("folder") << "sub";
        QTest::newRow("device") << "/dev/null";
        QTest::newRow("missing") << "gone";
        QTest::newRow("dangling link") << "dangling";
    }
    void copyRefusesWhatIsNotARegularFile()
    {
        QFETCH(QString, source);
        QTemporaryDir dir;
        // An absolute source such as the device is taken as it is, because QTemporaryDir::filePath
        // refuses absolute names; the others name entries made by initTestCase.
        const QString from = source.startsWith('/') ? source : path(source);
        QVERIFY(!copyTo(m_fs, from, dir.filePath("to")));  // returns at once, even for the fifo
        QVERIFY(!QFileInfo::exists(dir.filePath("to")));
    }

    // A copy takes a plain name of the folder only: nothing is made for any other, inside the
    // folder or out of it.
    void copyRefusesNamesThatAreNotPlain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("the folder") << ".";
        QTest::newRow("its parent") << "..";
        QTest::newRow("into its parent") << "../out.jpg";
        QTest::newRow("into a subfolder") << "sub/in.jpg";
        QTest::newRow("a NUL in it") << QStringLiteral("a") + QChar(0) + "b";
    }
    void copyRefusesNamesThatAreNotPlain()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        // The subfolder exists, so "sub/in.jpg" would be a path that can be created, and its
        // refusal is due to the name and not to a missing folder.
        QVERIFY(QDir().mkpath(out + "/sub"));
        // Calls copyInto on an opened folder, not copyTo, which would split "../out.jpg" into a
        // folder and a plain name before the copy saw it.
        auto destination = m_fs.openDestination(out);
        QVERIFY(!destination->copyInto(path("a.txt"), name));
        QCOMPARE(entries(dir.path()), QStringList {"out"});
        QCOMPARE(entries(out), QStringList {"sub"});
        QCOMPARE(entries(out + "/sub"), QStringList());
    }

    void copyOnFullDiskLeavesNoPartialFile_data() { copyNeverOverwrites_data(); }
    void copyOnFullDiskLeavesNoPartialFile()
    {
        QFETCH(NewFiles, newFiles);
        PosixFileSystem fs(newFiles);
        QTemporaryDir mountPoint;
        // The source is 1 MiB and the mount holds 256 KiB, so the copy fails only after part of
        // the data has been written, when there is something to clean up.
        SmallTmpfs tmpfs(mountPoint.path(), "size=256k");
        if (!tmpfs.mounted())
            QSKIP("mounting a tmpfs needs root");
        QTemporaryDir dir;
        const QString from = dir.filePath("big");
        QVERIFY(writeFile(from, sample(1024 * 1024)));
        QVERIFY(writeFile(mountPoint.filePath("kept"), "kept"));
        QVERIFY(!copyTo(fs, from, mountPoint.filePath("big")));
        QVERIFY(!QFileInfo::exists(mountPoint.filePath("big")));
        QCOMPARE(readFile(mountPoint.filePath("kept")), QByteArray("kept"));
        // The space is free again: a small file still fits.
        QVERIFY(writeFile(from, "small"));
        QVERIFY(copyTo(fs, from, mountPoint.filePath("small")));
        QCOMPARE(entries(mountPoint.path()), QStringList({"kept", "small"}));
    }

    // Gigabytes of holes with a few blocks of data: the copy holds the same bytes and takes
    // about the space of its data.
    void sparseFileKeepsHoles()
    {
        QTemporaryDir dir;
        const QString from = dir.filePath("sparse"), to = dir.filePath("copy");
        const qint64 size = qint64(6) << 30;
        // The offsets cover the start, a spot past 1 GiB, one that is not aligned to a block, and
        // the last 4096 bytes. A copy that aligned its ranges wrongly, kept offsets in 32 bits or
        // dropped the end would fail one of them.
        const QList<qint64> dataAt {0, qint64(1) << 30, (qint64(3) << 30) + 12345, size - 4096};
        {
            // The inner scope closes the file, so all of its data has been handed to the system
            // before stat reads its size and blocks.
            QFile f(from);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(size));
            for (const qint64 at : dataAt) {
                QVERIFY(f.seek(at));
                QCOMPARE(f.write(sample(4096)), 4096);
            }
        }
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(from).constData(), &st), 0);
        // st_blocks counts units of 512 bytes whatever the block size of the file system. The data
        // is about 16 KiB, so a source taking more than 1 MiB means the holes were filled when it
        // was made, and the test could prove nothing.
        if (qint64(st.st_blocks) * 512 > (qint64(1) << 20))
            QSKIP("this file system does not keep holes");

        QVERIFY(copyTo(m_fs, from, to));

        QCOMPARE(::stat(QFile::encodeName(to).constData(), &st), 0);
        QCOMPARE(qint64(st.st_size), size);
        QVERIFY2(qint64(st.st_blocks) * 512 <= (qint64(1) << 20),
                 qPrintable(QString::number(qint64(st.st_blocks) * 512)));
        QFile copy(to);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        for (const qint64 at : dataAt) {
            QVERIFY(copy.seek(at));
            QCOMPARE(copy.read(4096), sample(4096));
        }
        // 2 GiB lies in the hole between the data at 1 GiB and at 3 GiB + 12345, so it has to read
        // as zeros.
        QVERIFY(copy.seek(qint64(2) << 30));
        QCOMPARE(copy.read(65536), QByteArray(65536, '\0'));
    }

    // Where the file system shares extents, the copy is a clone: whole at once, in almost no
    // space of its own.
    void copyClonesWhereTheFileSystemCan()
    {
        const LoopImage xfs("mkfs.xfs", {"-q"}, qint64(320) << 20);
        if (!xfs.mounted())
            QSKIP(xfs.skipped.constData());
        const QString mounted = xfs.path();

        const QString from = mounted + "/from", to = mounted + "/to";
        QVERIFY(makeLargeFile(from, qint64(64) << 20));
        {
            // Forces the source to disk first, so that its own 64 MiB are already counted in
            // `before` and do not turn up later as growth caused by the copy.
            QFile f(from);
            QVERIFY(f.open(QIODevice::ReadOnly) && ::fsync(f.handle()) == 0);
        }
        const qint64 before = usedBytes(mounted);
        QVERIFY(copyTo(m_fs, from, to));
        // A clone adds only bookkeeping, while a copy of the bytes would add the full 64 MiB. The
        // 4 MiB limit sits well between the two.
        QVERIFY2(usedBytes(mounted) - before < (qint64(4) << 20),
                 qPrintable(QString::number(usedBytes(mounted) - before)));
        QCOMPARE(readFile(to), readFile(from));
    }

    // A source written to while it is copied fails its copy and leaves nothing; the same file
    // left alone copies.
    void sourceGrowingDuringCopyFails()
    {
        QTemporaryDir dir;
        // Has to come before the folders and the source are made, or the mount would cover them.
        // The 1100 MiB hold the 400 MiB source, one whole copy and the bytes appended meanwhile;
        // without the mount, 100 MiB on the ordinary disk are used instead.
        SmallTmpfs tmpfs(dir.path(), "size=1100m");  // RAM, where it can: a quick copy
        const QString from = dir.filePath("growing"), out = dir.filePath("out");
        QVERIFY(QDir().mkdir(out));
        QVERIFY(makeLargeFile(from, qint64(tmpfs.mounted() ? 400 : 100) << 20));

        std::atomic<bool> stop {false};
        // Appends one byte at a time for as long as the copy runs, so that the source keeps
        // changing under it. The loop also ends by itself if the open or a write fails.
        std::thread writer([&] {
            const int fd = ::open(QFile::encodeName(from).constData(), O_WRONLY | O_APPEND);
            while (fd >= 0 && !stop.load())
                if (::write(fd, "+", 1) != 1)
                    break;
            if (fd >= 0)
                ::close(fd);
        });
        // The result is only stored here. A failing QVERIFY returns from the function, and
        // destroying a thread that has not been joined ends the whole program, so the checks wait
        // until after join.
        const bool copied = copyTo(m_fs, from, out + "/0000.jpg");
        stop = true;
        writer.join();

        QVERIFY(!copied);
        QCOMPARE(entries(out), QStringList());
        // The same file, now left alone, copies under a new name. Its size is read from the source
        // again because the appended bytes stay in it.
        QVERIFY(copyTo(m_fs, from, out + "/0001.jpg"));
        QCOMPARE(QFileInfo(out + "/0001.jpg").size(), QFileInfo(from).size());
    }

    // A copy killed part way leaves nothing in the folder: no name, no partial file, and the
    // space comes back.
    void killedCopyLeavesNothing_data()
    {
        QTest::addColumn<int>("percent");  // of the data written when the kill comes
        QTest::newRow("early") << 5;
        QTest::newRow("half way") << 50;
        QTest::newRow("nearly done") << 90;
    }
    void killedCopyLeavesNothing()
    {
        QFETCH(int, percent);
        QTemporaryDir sourceDir, destinationDir;
        SmallTmpfs sourceFs(sourceDir.path(), "size=600m");
        SmallTmpfs destinationFs(destinationDir.path(), "size=600m");
        // Progress is read from the space in use, so the destination needs a mount nobody else
        // writes to, and the source sits on a second one to keep its own 512 MiB out of that
        // figure.
        if (!sourceFs.mounted() || !destinationFs.mounted())
            QSKIP("watching the copy's progress needs a tmpfs of its own (root)");
        const qint64 size = qint64(512) << 20;
        const QString from = sourceDir.filePath("large");
        QVERIFY(makeLargeFile(from, size));
        const QString out = destinationDir.path();
        const qint64 usedBefore = usedBytes(out);
        // Opened before the fork, so the child copies through an inherited descriptor while the
        // parent only watches and holds nothing of the file being written.
        PosixDestinationFolder destination(QFile::encodeName(out));

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The child must not return from the test: _exit keeps it from running the destructors
            // that unmount and delete the folders the parent still uses.
            destination.copyInto(from, QStringLiteral("0000.jpg"));
            ::_exit(0);
        }
        int status = 0;
        // Polls until the wanted share is written: 5 percent of 512 MiB is 25.6 MiB. With WNOHANG,
        // waitpid gives 0 while the child runs, so getting the child's id back means the copy was
        // over too early for the test to say anything.
        while (usedBytes(out) - usedBefore < size * percent / 100)
            if (::waitpid(child, &status, WNOHANG) == child)
                QFAIL("the copy ended before it could be killed");
        ::kill(child, SIGKILL);
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Confirms that the signal ended the child. A child that had finished its copy first would
        // have left through _exit and made the checks below meaningless.
        QVERIFY(WIFSIGNALED(status));

        QCOMPARE(entries(out), QStringList());
        // Retried for a while, since the space of the dead process's file may come back a moment
        // after the process has been reaped.
        QTRY_COMPARE(usedBytes(out), usedBefore);
    }

    // The folder moved away and a link put at its path: the opened folder refuses every
    // further copy, and nothing goes through the link.
    void destinationReplacedByLink()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("a"), "a"));
        const QString folder = dir.filePath("dst"), other = dir.filePath("other");
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QDir().mkdir(other));
        auto destination = m_fs.openDestination(folder);
        // A first copy that works shows that the later refusal comes from the swap. The opened
        // folder itself still exists, under the name "moved", and must not receive the second file
        // either.
        QVERIFY(destination->copyInto(dir.filePath("a"), "0000.jpg"));

        QVERIFY(QDir().rename(folder, dir.filePath("moved")));
        QVERIFY(QFile::link(other, folder));
        QVERIFY(!destination->copyInto(dir.filePath("a"), "0001.jpg"));

        QCOMPARE(entries(other), QStringList());
        QCOMPARE(entries(dir.filePath("moved")), QStringList {"0000.jpg"});
    }

    // One opened folder, copies from several threads at once: every copy made whole, and of
    // several copies racing for one name exactly one wins.
    void copiesFromSeveralThreads_data() { copyNeverOverwrites_data(); }
    void copiesFromSeveralThreads()
    {
        QFETCH(NewFiles, newFiles);
        PosixFileSystem fs(newFiles);
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkdir(out));
        // There are 160 sources of 1000 to 1159 bytes, each with a size of its own, so the size of
        // a copy tells which source it came from.
        constexpr int kThreads = 4, kEach = 40;
        for (int i = 0; i < kThreads * kEach; ++i)
            QVERIFY(writeFile(dir.filePath(QString::number(i)), sample(1000 + i)));
        auto destination = fs.openDestination(out);
        std::atomic<int> copied {0}, racedWins {0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing t. The
            // threads only count their successes; the checks run in the main thread after all of
            // them have been joined.
            threads.emplace_back([&, t] {
                for (int k = 0; k < kEach; ++k) {
                    const int i = t * kEach + k;
                    const QString source = dir.filePath(QString::number(i));
                    if (destination->copyInto(source, QStringLiteral("%1.jpg").arg(i)))
                        ++copied;
                    if (destination->copyInto(source, QStringLiteral("raced%1.jpg").arg(k)))
                        ++racedWins;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        QCOMPARE(copied.load(), kThreads * kEach);
        // Each raced name is tried once by every thread, 160 attempts for 40 names, and just one
        // attempt for each name may report success.
        QCOMPARE(racedWins.load(), kEach);
        for (int i = 0; i < kThreads * kEach; ++i)
            QCOMPARE(readFile(out + QStringLiteral("/%1.jpg").arg(i)), sample(1000 + i));
        for (int k = 0; k < kEach; ++k) {
            // Whole, from one of the racing sources.
            const QByteArray raced = readFile(out + QStringLiteral("/raced%1.jpg").arg(k));
            // The sources racing for name k are k, k + 40, k + 80 and k + 120. For k = 5, a winner
            // from source 85 has 1085 bytes, and 1085 - 1000 - 5 = 80 is a multiple of 40. The
            // next line then compares the content against the sample of that size.
            QVERIFY((raced.size() - 1000 - k) % kEach == 0);
            QCOMPARE(raced, sample(raced.size()));
        }
        // 160 copies and 40 raced files, 200 in all: the losing attempts leave no hidden names
        // behind.
        QCOMPARE(entries(out).size(), kThreads * kEach + kEach);
    }

    // A hidden name is a fixed prefix, the maker's process id, a random part and the use after a
    // dot. Each rejected row spoils one of these, and "longer use" shows that the use has to match
    // to the end of the name.
    void hiddenFileNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("maker");  // 0: not a hidden file name for "part"
        // Made in this process and then parsed again, so newName and makerOf have to agree on the
        // shape and on the process id.
        QTest::newRow("made") << HiddenFiles::newName("part") << int(::getpid());
        QTest::newRow("plain") << QByteArray(".tallowick-123-abc.part") << 123;
        QTest::newRow("other use") << QByteArray(".tallowick-123-abc.save") << 0;
        QTest::newRow("longer use") << QByteArray(".tallowick-123-abc.parts") << 0;
        QTest::newRow("no random part") << QByteArray(".tallowick-123-.part") << 0;
        QTest::newRow("no pid") << QByteArray(".tallowick--abc.part") << 0;
        QTest::newRow("pid 0") << QByteArray(".tallowick-0-abc.part") << 0;
        QTest::newRow("not a number") << QByteArray(".tallowick-12x-abc.part") << 0;
        QTest::newRow("separator in it") << QByteArray(".tallowick-123-a/b.part") << 0;
        QTest::newRow("no dot before use") << QByteArray(".tallowick-123-abcpart") << 0;
        QTest::newRow("other prefix") << QByteArray(".tallowik-123-abc.part") << 0;
        QTest::newRow("not hidden") << QByteArray("tallowick-123-abc.part") << 0;
        QTest::newRow("pid too long") << QByteArray(".tallowick-12345678901-abc.part") << 0;
    }
    void hiddenFileNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, maker);
        const std::optional<pid_t> pid = HiddenFiles::makerOf(name, "part");
        QCOMPARE(pid.value_or(0), pid_t(maker));
        // Two names made are two names.
        QVERIFY(HiddenFiles::newName("part") != HiddenFiles::newName("part"));
    }

    // Whether a process still runs: a number that names a process group, or that a process
    // id cannot hold, is no running process.
    void processRunning_data()
    {
        // Wider than a process id, so that numbers a process id cannot hold reach the function
        // unchanged.
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<bool>("running");
        QTest::newRow("this process") << qint64(::getpid()) << true;
        QTest::newRow("ended") << qint64(endedProcess()) << false;
        // This row and the next two hold numbers that kill would accept as a group, or as every
        // process it may signal. Passed on unchecked, they would be answered as if they named a
        // running process.
        QTest::newRow("0, this process group") << qint64(0) << false;
        QTest::newRow("-1, every process") << qint64(-1) << false;
        QTest::newRow("minus this process") << -qint64(::getpid()) << false;
        // For process 4321 this is 4294971617, whose low 32 bits are 4321 again. Cutting the
        // number down before checking its range would report this very process as running.
        QTest::newRow("beyond a pid, this one's bits") << ((qint64(1) << 32) + ::getpid()) << false;
    }
    void processRunning()
    {
        QFETCH(qint64, pid);
        QFETCH(bool, running);
        QCOMPARE(HiddenFiles::processRunning(pid), running);
    }

    // Another user's process runs as well, though this user may not signal it.
    void processOfAnotherUserRunning()
    {
        // Done in a child because setting the real, effective and saved user ids together cannot
        // be undone, and the rest of the tests still need the original user.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Exit code 2 means the user could not be changed and 1 that process 1 was taken for
            // not running, so a failed comparison below tells which it was. An ordinary user keeps
            // its own id, which already differs from root's.
            if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(2);
            ::_exit(HiddenFiles::processRunning(1) ? 0 : 1);  // init: root's
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A sweep removes this user's hidden files of its use whose process has ended, and
    // nothing else.
    void sweepRemovesLeftoversOnly()
    {
        QTemporaryDir dir;
        const pid_t ended = endedProcess();
        // Two names with random parts of different length, since only the shape of the name, the
        // use and the ended process decide, not how long the random part is.
        const QStringList removed {hiddenName(ended, "part"),
                                   QStringLiteral(".tallowick-%1-x.part").arg(ended)};
        QStringList kept {hiddenName(ended, "save"),  // another use
                          hiddenName(::getpid(), "part"),  // this process
                          hiddenName(1, "part"),  // a process still running
                          QStringLiteral("tallowick-%1-x.part").arg(ended),  // not hidden
                          "0000.jpg"};
        for (const QString& name : removed + kept)
            QVERIFY(writeFile(dir.filePath(name), "x"));
        // A folder and a link of such a name stay.
        const QString folder = hiddenName(ended, "part").replace("0123", "4444");
        // The changed digits give the folder a name apart from the files to be removed, though it
        // still reads as a leftover of the ended process. What spares it is that it is not a
        // regular file, and the link below is spared for the same reason.
        QVERIFY(QDir(dir.path()).mkdir(folder));
        const QString link = hiddenName(ended, "part").replace("0123", "5555");
        QVERIFY(QFile::link(dir.filePath("0000.jpg"), dir.filePath(link)));
        kept << folder << link;
        if (::geteuid() == 0) {
            // Another user's file stays: a sweep as root removes nothing of theirs.
            const QString theirs = hiddenName(ended, "part").replace("0123", "6666");
            QVERIFY(writeFile(dir.filePath(theirs), "x"));
            QCOMPARE(::chown(QFile::encodeName(dir.filePath(theirs)).constData(), 65534, 65534), 0);
            kept << theirs;
        }

        // Opened with O_PATH, which gives a descriptor that names the folder but cannot itself be
        // read, so the sweep has to manage with no more than that.
        const FileDescriptor fd(
            ::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        // The returned count covers the files removed and nothing that was passed over, here 2.
        QCOMPARE(HiddenFiles::sweep(fd.get(), "part"), int(removed.size()));

        kept.sort();
        QCOMPARE(entries(dir.path()), kept);
    }

    // The ways a copy gets its name, on file systems that lack what the first ways need, with
    // every call interrupted once: the copies are made, a taken name is never overwritten,
    // and nothing hidden is left.
    void copyWaysAndInterruptedCalls_data()
    {
        // `eintr` names the calls to be interrupted once and `refuse` those that fail as if the
        // file system did not support them. The rows withdraw one means of naming a file after
        // another, down to the row where anonymous files, links, mode changes and rename without
        // replacing are all gone.
        QTest::addColumn<QByteArray>("eintr");
        QTest::addColumn<QByteArray>("refuse");
        QTest::addColumn<NewFiles>("newFiles");
        QTest::newRow("interrupted, anonymous")
            << QByteArray("all") << QByteArray() << NewFiles::Anonymous;
        QTest::newRow("interrupted, hidden name")
            << QByteArray("all") << QByteArray() << NewFiles::HiddenName;
        QTest::newRow("no links, no modes (FAT)")
            << QByteArray() << QByteArray("link,fchmod") << NewFiles::Anonymous;
        QTest::newRow("FAT, interrupted")
            << QByteArray("all") << QByteArray("link,fchmod") << NewFiles::Anonymous;
        QTest::newRow("no anonymous files, no links")
            << QByteArray() << QByteArray("tmpfile,link") << NewFiles::Anonymous;
        QTest::newRow("no anonymous files, no rename without replacing (links)")
            << QByteArray() << QByteArray("tmpfile,noreplace") << NewFiles::Anonymous;
        QTest::newRow("no rename without replacing either")
            << QByteArray() << QByteArray("tmpfile,link,fchmod,noreplace") << NewFiles::Anonymous;
        QTest::newRow("no rename without replacing, interrupted")
            << QByteArray("all") << QByteArray("tmpfile,link,noreplace") << NewFiles::Anonymous;
    }
    void copyWaysAndInterruptedCalls()
    {
        QFETCH(QByteArray, eintr);
        QFETCH(QByteArray, refuse);
        QFETCH(NewFiles, newFiles);
        if (!FaultShim::loaded())
            QSKIP("needs the fault library (LD_PRELOAD; ctest loads it)");
        QTemporaryDir in, out;
        QVERIFY(writeFile(in.filePath("a"), sample(300 * 1024)));
        QVERIFY(writeFile(in.filePath("b"), sample(5)));
        // Setuid plus 0640: the copy should show the group's read bit, which tells a mode that was
        // set apart from the one a file is made with.
        QCOMPARE(::chmod(QFile::encodeName(in.filePath("b")).constData(), 04640), 0);
        QVERIFY(writeFile(out.filePath("taken"), "mine"));
        PosixFileSystem fs(newFiles);
        bool made = false, madeB = false, overCopy = false, overTaken = false, flushed = false;
        {
            auto destination = fs.openDestination(out.path());
            // The faults last only as long as this scope, which starts after the folder is opened
            // and ends before the checks, so the test's own reads and listings run undisturbed.
            // The answers are carried out of it in the variables above.
            const FaultShim faults(eintr.constData(), refuse.constData());
            made = destination->copyInto(in.filePath("a"), "0000.jpg");
            madeB = destination->copyInto(in.filePath("b"), "0001.jpg");
            // Two kinds of taken name are tried: one given by an earlier copy through the same
            // opened folder, and one that was there before it was opened.
            overCopy = destination->copyInto(in.filePath("b"), "0000.jpg");
            overTaken = destination->copyInto(in.filePath("a"), "taken");
            flushed = destination->flush();
        }
        QVERIFY(made);
        QVERIFY(madeB);
        QVERIFY(!overCopy);
        QVERIFY(!overTaken);
        QVERIFY(flushed);
        QCOMPARE(entries(out.path()), QStringList({"0000.jpg", "0001.jpg", "taken"}));
        QCOMPARE(readFile(out.filePath("0000.jpg")), sample(300 * 1024));
        QCOMPARE(readFile(out.filePath("0001.jpg")), sample(5));
        QCOMPARE(readFile(out.filePath("taken")), QByteArray("mine"));
        // Where modes cannot be set the copy keeps the mode it was made with.
        QCOMPARE(QFileInfo(out.filePath("0001.jpg")).permissions() & 0x0FFF,
                 refuse.contains("fchmod") ? QFile::ReadUser | QFile::WriteUser
                                           : QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    }

    // A real FAT file system: no anonymous files, no hard links, no permission bits. The
    // copies are made and a taken name is never overwritten.
    void copiesOntoFat()
    {
        // The refused calls are real here, not injected, so this covers the fallbacks without the
        // fault library, though only where root and the tool are at hand.
        const LoopImage fat("mkfs.vfat", {}, qint64(64) << 20);
        if (!fat.mounted())
            QSKIP(fat.skipped.constData());
        QTemporaryDir in;
        QVERIFY(writeFile(in.filePath("a"), sample(200 * 1024)));
        QVERIFY(writeFile(in.filePath("b"), sample(7)));
        // FAT cannot store this mode. The copy of "b" still has to succeed, because a mode that
        // cannot be kept is no reason to fail.
        QCOMPARE(::chmod(QFile::encodeName(in.filePath("b")).constData(), 04755), 0);
        QVERIFY(writeFile(fat.path() + "/taken.jpg", "mine"));
        auto destination = m_fs.openDestination(fat.path());

        QVERIFY(destination->copyInto(in.filePath("a"), "0000.jpg"));
        QVERIFY(destination->copyInto(in.filePath("b"), "0001.jpg"));
        QVERIFY(!destination->copyInto(in.filePath("b"), "0000.jpg"));
        QVERIFY(!destination->copyInto(in.filePath("a"), "taken.jpg"));
        QVERIFY(destination->flush());

        QCOMPARE(entries(fat.path()), QStringList({"0000.jpg", "0001.jpg", "taken.jpg"}));
        QCOMPARE(readFile(fat.path() + "/0000.jpg"), sample(200 * 1024));
        QCOMPARE(readFile(fat.path() + "/0001.jpg"), sample(7));
        QCOMPARE(readFile(fat.path() + "/taken.jpg"), QByteArray("mine"));
    }

    // A copy killed in the fallback path leaves its hidden file; the next run into the folder
    // removes it, and copies there as before.
    void killedFallbackCopySweptByNextRun()
    {
        if (!FaultShim::loaded())
            QSKIP("needs the fault library (LD_PRELOAD; ctest loads it)");
        QTemporaryDir in, out;
        QVERIFY(writeFile(in.filePath("a"), sample(100 * 1024)));
        PosixFileSystem fs(NewFiles::HiddenName);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The folder is opened and the kill armed in the child alone; after the fork its
            // memory is its own, so the parent's later copy is not hit. If the kill did not
            // strike, the child would leave normally and the check on its status would fail.
            auto destination = fs.openDestination(out.path());
            FaultShim::killAt("fchmod");  // the data written, the name not yet given
            destination->copyInto(in.filePath("a"), "0000.jpg");
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const QStringList left = entries(out.path());
        // The leftover is the one entry, and its name holds the child's process id. The child has
        // already been reaped by the wait above, so that id counts as ended when the next run
        // looks at it.
        QCOMPARE(left.size(), 1);
        QCOMPARE(HiddenFiles::makerOf(QFile::encodeName(left[0]), "part").value_or(0), child);

        // Opening the folder is what sweeps it: the listing is empty before the first copy is
        // asked for.
        auto destination = fs.openDestination(out.path());
        QCOMPARE(entries(out.path()), QStringList());
        QVERIFY(destination->copyInto(in.filePath("a"), "0000.jpg"));
        QCOMPARE(entries(out.path()), QStringList {"0000.jpg"});
    }

    // The flush is one syncfs of the folder's file system, and tells a lost write. A folder
    // that cannot be read (write and search only) is flushed with the whole system, which the
    // file system's log tells once, when the folder is opened. (A refused call never reaches
    // the system, so it is not counted.)
    void flushSyncsTheFileSystem_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QByteArray>("refuse");
        QTest::addColumn<bool>("flushed");
        QTest::addColumn<unsigned long>("syncs");
        // The count tells the ways apart: one syncfs for a readable folder, none where the call is
        // refused. The last row refuses syncfs as well and still expects success, which shows that
        // an unreadable folder is flushed by other means.
        QTest::newRow("readable folder") << true << QByteArray() << true << 1UL;
        QTest::newRow("a write lost") << true << QByteArray("syncfs") << false << 0UL;
        QTest::newRow("write-only folder") << false << QByteArray("syncfs") << true << 0UL;
    }
    void flushSyncsTheFileSystem()
    {
        QFETCH(bool, readable);
        QFETCH(QByteArray, refuse);
        QFETCH(bool, flushed);
        QFETCH(unsigned long, syncs);
        if (!FaultShim::loaded())
            QSKIP("needs the fault library (LD_PRELOAD; ctest loads it)");
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkdir("out"));
        QVERIFY(writeFile(tmp.filePath("a"), "a"));
        // Both modes given back before the folders are removed: the owner cannot empty a
        // folder it may not read.
        const ModeScope searchOnly(tmp.path(), 0711);
        QVERIFY(searchOnly.ok());
        // 0333 gives write and search but no read to everyone, so the folder is unreadable both to
        // the borrowed user id and to an ordinary owner running the test.
        const ModeScope out(tmp.filePath("out"), readable ? 0777 : 0333);
        QVERIFY(out.ok());
        // Opened as an ordinary user would (root reads any folder); the relative path needs
        // no way through the test's own folders.
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tmp.path()));
        // Started before the folder is opened, because the message about an unreadable folder is
        // written at that moment and not at the flush.
        const ProgramLog log(true);
        // setfsuid changes only the id used for file access and returns the previous one. Without
        // root it changes nothing, and the test goes on as its own user, whom the modes bind in
        // the same way.
        const uid_t fsuid = static_cast<uid_t>(::setfsuid(65534));
        std::unique_ptr<DestinationFolder> destination;
        // An exception is swallowed so that the user id is given back whatever happens; the check
        // after it then reports the missing destination.
        try {
            destination = m_fs.openDestination("out");
        } catch (...) {}
        ::setfsuid(fsuid);
        QVERIFY(destination);
        QVERIFY(destination->copyInto(tmp.filePath("a"), "0000.jpg"));
        // Cleared after the copy, so that the count covers the flush and nothing before it.
        FaultShim::resetCounts();
        bool answer = false;
        {
            const FaultShim faults("", refuse.constData());
            answer = destination->flush();
        }
        // The working folder is restored before the comparisons, which leave the function as soon
        // as one fails.
        QVERIFY(QDir::setCurrent(cwd));
        QCOMPARE(answer, flushed);
        QCOMPARE(FaultShim::count("syncfs"), syncs);
        const QStringList logged = log.lines();
        if (readable) {
            QCOMPARE(logged, QStringList());
        } else {
            QCOMPARE(logged.size(), 1);
            // The folder was opened as plain "out", but the log must give its full path, along
            // with the name of the error. The text in the middle is left open.
            QVERIFY2(logged[0].startsWith("tallowick.files: " + tmp.filePath("out") +
                                          ": the folder cannot be read") &&
                         logged[0].endsWith(", EACCES)"),
                     qPrintable(logged[0]));
        }
    }

    void openDestinationFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << "nowhere" << int(ErrorNumber::PathNotFound);
        QTest::newRow("a file") << "a.txt" << int(ErrorNumber::PathNotFound);
        QTest::newRow("empty") << "" << int(ErrorNumber::BadFileName);
    }
    void openDestinationFailures()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        // An empty name is passed on as it is, because path() would turn it into the shared folder
        // itself, which can be opened.
        QCOMPARE(errorOf([&] { m_fs.openDestination(name.isEmpty() ? name : path(name)); }), error);
    }
};

// Makes a main function without a graphical application, so the tests run where there is no
// display. The include after it brings in the meta-object code, which a Q_OBJECT class defined in
// a .cpp file needs in the same file.
QTEST_GUILESS_MAIN(TestFileSystem)
#include "test_file_system.moc"
