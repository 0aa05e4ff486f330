#include "file_helpers.h"

#include "platform/posix_file_system.h"
#include "platform/sys_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList allNames(FileSystem& fs, const QString& pattern, unsigned attributes)
{
    QStringList names;
    auto search = fs.search(pattern, attributes);
    while (auto name = search->next())
        names.append(*name);
    names.sort();
    return names;
}

int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const SysError& e) {
        return e.number();
    }
    return 0;
}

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
    explicit SmallTmpfs(const QString& path, const char* options) : m_path(path)
    {
        if (::geteuid() == 0 &&
            ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options) == 0)
            m_mounted = true;
    }
    ~SmallTmpfs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

}  // namespace

class TestFileSystem : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    PosixFileSystem m_fs;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // One of every kind of entry.
        writeFile(path("a.txt"), "a");
        writeFile(path("b.jpg"), "b");
        writeFile(path("noext"), "n");
        writeFile(path("Имя файла.txt"), "c");
        writeFile(path(".hidden"), "h");
        QVERIFY(QDir(m_dir.path()).mkdir("sub"));
        QVERIFY(QDir(m_dir.path()).mkdir(".hdir"));
        QCOMPARE(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
        QVERIFY(QFile::link(path("a.txt"), path("link.txt")));
        QVERIFY(QFile::link(path("gone"), path("dangling")));
        QVERIFY(QFile::link(path("sub"), path("linkdir")));
    }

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
        QTest::newRow("question mark")
            << "?.???" << FileAttr::Normal << QStringList {"a.txt", "b.jpg"};
        QTest::newRow("case-sensitive") << "*.TXT" << FileAttr::Normal << QStringList {};
        QTest::newRow("exact file") << "b.jpg" << FileAttr::Normal << QStringList {"b.jpg"};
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
        expected.sort();
        QCOMPARE(allNames(m_fs, path(pattern), attributes), expected);
    }

    void searchFolderItself()
    {
        // A path ending in the separator names the folder itself.
        QCOMPARE(allNames(m_fs, "/", FileAttr::Directory), QStringList {"/"});
        QCOMPARE(allNames(m_fs, path("sub/"), FileAttr::Directory), QStringList {"sub"});
        QCOMPARE(allNames(m_fs, path("sub/"), FileAttr::Normal), QStringList {});
        QCOMPARE(allNames(m_fs, path(".hdir/"), FileAttr::Directory), QStringList {});
        QCOMPARE(allNames(m_fs, path("a.txt/"), FileAttr::Directory), QStringList {});
        QCOMPARE(allNames(m_fs, path("missing/"), FileAttr::Directory), QStringList {});
    }

    void searchMissingFolderFindsNothing()
    {
        QCOMPARE(allNames(m_fs, path("nowhere/*.*"), FileAttr::Normal), QStringList {});
        QCOMPARE(allNames(m_fs, path("a.txt/*.*"), FileAttr::Normal), QStringList {});
    }

    void searchFailuresPassOn()
    {
        QCOMPARE(errorOf([&] { m_fs.search(QString(), FileAttr::Directory); }),
                 ErrorNumber::BadFileName);
        QCOMPARE(errorOf([&] { m_fs.search(path(QStringLiteral("a") + QChar(0) + "b"), 0); }),
                 ErrorNumber::BadFileName);
        QCOMPARE(errorOf([&] { m_fs.search(path(QString(5000, u'x')), FileAttr::Directory); }),
                 ErrorNumber::BadFileName);
    }

    void oddNamesOnDisk()
    {
        // Names with a newline or with bytes that are not UTF-8 are listed without harm;
        // a name that cannot come back to the same bytes simply fails to copy.
        QTemporaryDir dir;
        const QByteArray base = QFile::encodeName(dir.path());
        for (const QByteArray& name :
             {QByteArray("line\nbreak.txt"), QByteArray("bad\xff\xfe.txt")}) {
            const int fd =
                ::open((base + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        const QStringList names = allNames(m_fs, dir.filePath("*.*"), FileAttr::Normal);
        QCOMPARE(names.size(), 2);
        QVERIFY(names.contains(QStringLiteral("line\nbreak.txt")));
        QTemporaryDir out;
        QVERIFY(m_fs.copyFile(dir.filePath("line\nbreak.txt"), out.filePath("0000.jpg")));
        for (const QString& name : names)
            if (name.startsWith("bad"))
                QVERIFY(!m_fs.copyFile(dir.filePath(name), out.filePath("0001.jpg")));
    }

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
        QTest::newRow("backtrack") << "*a*b"
                                   << "xaybzb" << true;
        QTest::newRow("question needs one") << "a?"
                                            << "a" << false;
        QTest::newRow("trailing dot star on name") << "a.*"
                                                   << "a" << true;
        QTest::newRow("literal dot") << "a.b"
                                     << "axb" << false;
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
        SmallTmpfs tmpfs(mountPoint.path(), "size=64k,ro");
        if (!tmpfs.mounted())
            QSKIP("mounting a tmpfs needs root");
        const int error = errorOf([&] { m_fs.createFolder(mountPoint.filePath("x")); });
        QCOMPARE(error, ErrorNumber::PermissionDenied);
    }

    void copyKeepsContentModeAndTime_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("small") << 4096;
        QTest::newRow("large") << 5 * 1024 * 1024 + 17;
    }
    void copyKeepsContentModeAndTime()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString from = dir.filePath("from"), to = dir.filePath("to");
        const QByteArray content = sample(size);
        writeFile(from, content);
        QCOMPARE(::chmod(QFile::encodeName(from).constData(), 0741), 0);
        const struct timespec times[2] = {{1000000000, 5}, {1234567890, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(from).constData(), times, 0), 0);

        QVERIFY(m_fs.copyFile(from, to));
        QCOMPARE(readFile(to), content);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(to).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0741));
        QCOMPARE(st.st_mtim.tv_sec, time_t(1234567890));
        QCOMPARE(st.st_mtim.tv_nsec, 123456789L);
    }

    void copyThroughLinkAndCyrillic()
    {
        QTemporaryDir dir;
        QVERIFY(m_fs.copyFile(path("link.txt"), dir.filePath("Копия 1.txt")));
        QCOMPARE(readFile(dir.filePath("Копия 1.txt")), QByteArray("a"));
    }

    void copyNeverOverwrites()
    {
        QTemporaryDir dir;
        const QString from = dir.filePath("from"), to = dir.filePath("to");
        writeFile(from, "new content");
        writeFile(to, "old");
        QVERIFY(!m_fs.copyFile(from, to));
        QCOMPARE(readFile(to), QByteArray("old"));
        // A link at the target is not followed either.
        QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("trap")));
        QVERIFY(!m_fs.copyFile(from, dir.filePath("trap")));
        QVERIFY(!QFile::exists(dir.filePath("elsewhere")));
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
        const QString from = source.startsWith('/') ? source : path(source);
        QVERIFY(!m_fs.copyFile(from, dir.filePath("to")));  // returns at once, even for the fifo
        QVERIFY(!QFileInfo::exists(dir.filePath("to")));
    }

    void copyIntoMissingFolderFails()
    {
        QVERIFY(!m_fs.copyFile(path("a.txt"), path("nowhere/x")));
        QVERIFY(!m_fs.copyFile(path("a.txt"), QString()));
    }

    void copyOnFullDiskLeavesNoPartialFile()
    {
        QTemporaryDir mountPoint;
        SmallTmpfs tmpfs(mountPoint.path(), "size=256k");
        if (!tmpfs.mounted())
            QSKIP("mounting a tmpfs needs root");
        QTemporaryDir dir;
        const QString from = dir.filePath("big");
        writeFile(from, sample(1024 * 1024));
        writeFile(mountPoint.filePath("kept"), "kept");
        QVERIFY(!m_fs.copyFile(from, mountPoint.filePath("big")));
        QVERIFY(!QFileInfo::exists(mountPoint.filePath("big")));
        QCOMPARE(readFile(mountPoint.filePath("kept")), QByteArray("kept"));
        // The space is free again: a small file still fits.
        writeFile(from, "small");
        QVERIFY(m_fs.copyFile(from, mountPoint.filePath("small")));
    }
};

QTEST_GUILESS_MAIN(TestFileSystem)
#include "test_file_system.moc"
