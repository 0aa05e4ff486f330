#include "fault_shim.h"
#include "file_helpers.h"
#include "other_user.h"
#include "program_log.h"

#include "key/key_error.h"
#include "key/output_file.h"
#include "platform/file_writer.h"
#include "platform/posix_file_system.h"
#include "platform/sys_error.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The one writer of whole files (FileWriter), through both of its users: Save
// (PosixFileSystem::writeFileReplacing) and the companion's --output (OutputFile), under
// faults of the fault library, kills, other users and odd mounts.

using namespace Qt::StringLiterals;

namespace {

// An old key of 40 lines and a shorter new one: a torn write would show the old tail.
QByteArray keyOf(const char* what, int lines)
{
    QByteArray key;
    for (int i = 0; i < lines; ++i)
        key += QByteArray("/data/") + what + '/' + QByteArray::number(i) + ".tif -> /blind/" +
            QByteArray::number(i).rightJustified(4, '0') + ".jpg\r\n";
    return key;
}
const QByteArray kOld = keyOf("old", 40);
const QByteArray kNew = keyOf("new", 25);

enum class Outcome { Written, Failed, Killed };

// The writers, as their users call them. Returns whether the file was written.
bool runWriter(const QString& writer, const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (writer.startsWith(u"save"_s)) {
        try {
            PosixFileSystem fs;
            return !fs.writeFileReplacing(path, kNew, {}, {});
        } catch (const SysError&) {
            return false;
        }
    }
    try {
        OutputFile::write(bytes, kNew, writer == u"output-replace"_s);
        return true;
    } catch (const KeyError&) {
        return false;
    }
}

// The folder of a test: the key's old content where the writer replaces one, a second hard
// link where it must write in place.
struct Setup {
    explicit Setup(const QString& writer)
    {
        key = dir.filePath(u"key.txt"_s);
        names = {u"key.txt"_s};
        if (!writer.endsWith(u"new"_s))
            made = writeFile(key, kOld);
        if (writer == u"save-in-place"_s) {
            made = made && QFile::link(key, key) == false &&
                ::link(QFile::encodeName(key).constData(),
                       QFile::encodeName(dir.filePath(u"other.txt"_s)).constData()) == 0;
            names.append(u"other.txt"_s);
        }
    }
    QTemporaryDir dir;
    QString key;
    QStringList names;  // what the folder holds after a write that went through
    bool made = true;
};

// The occurrence in `log` of the `k`-th `call` after the last `anchor` (from the start when
// empty), counted from the start: the number a fault on that call is set at; 0 when none.
unsigned long position(const QByteArray& log, const QByteArray& call, const QByteArray& anchor,
                       int k)
{
    const QList<QByteArray> calls = log.split(',');
    qsizetype from = 0;
    if (!anchor.isEmpty())
        for (qsizetype i = 0; i < calls.size(); ++i)
            if (calls[i] == anchor)
                from = i + 1;
    unsigned long before = 0;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (calls[i] != call)
            continue;
        if (i >= from && --k == 0)
            return before + 1;
        ++before;
    }
    return 0;
}

// The log of a whole write that went through, in this process.
QByteArray dryRun(const QString& writer, bool shortWrites)
{
    const Setup setup(writer);
    if (!setup.made)
        return {};
    FaultShim::shortWrites(shortWrites);
    FaultShim::logStart();
    const bool written = runWriter(writer, setup.key);
    const QByteArray log = FaultShim::log();
    FaultShim::shortWrites(false);
    return written ? log : QByteArray();
}

QStringList backups(const QString& folder)
{
    return QDir(folder).entryList({u"*.tallowick-backup"_s}, QDir::Files | QDir::Hidden);
}

}  // namespace

class TestFileWriter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    // Each writer against each step that can fail or be killed: the name holds the old
    // content whole or the new content whole; a write in place that is killed keeps the old
    // content whole in its copy; a failure reported leaves the old content and nothing else.
    void faults_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("anchor");  // the call's k-th use after this one
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("err");  // 0: killed there
        QTest::addColumn<bool>("shortWrites");
        QTest::addColumn<int>("outcome");

        const auto failed = int(Outcome::Failed), killed = int(Outcome::Killed),
                   written = int(Outcome::Written);
        const QStringList writers {u"save-new"_s, u"save-replace"_s, u"save-in-place"_s,
                                   u"output-new"_s, u"output-replace"_s};
        for (const QString& w : writers) {
            const bool inPlace = w == u"save-in-place"_s, fresh = w.endsWith(u"new"_s);
            // The key's own writes come after its old content is kept aside in place, after
            // its new file is made otherwise.
            const QByteArray anchor = inPlace ? "renameat2" : "create";
            const auto row = [&](const char* step) {
                return &QTest::newRow(qPrintable(w + u": "_s + QLatin1StringView(step)));
            };
            *row("create EIO") << w << QByteArray("create") << QByteArray() << 1 << EIO << false
                               << failed;
            *row("write half, kill")
                << w << QByteArray("pwrite") << anchor << 2 << 0 << true << killed;
            *row("write half, EIO")
                << w << QByteArray("pwrite") << anchor << 2 << EIO << true << failed;
            *row("flush EIO") << w << QByteArray("fsync-file") << anchor << 1 << EIO << false
                              << failed;
            if (inPlace) {
                *row("shorten EIO")
                    << w << QByteArray("ftruncate") << QByteArray() << 1 << EIO << false << failed;
                *row("kill before shortening")
                    << w << QByteArray("ftruncate") << QByteArray() << 1 << 0 << false << killed;
                continue;
            }
            const QByteArray naming = fresh ? "linkat" : "renameat";
            *row("naming EIO") << w << naming << QByteArray() << 1 << EIO << false << failed;
            // Refused where an open for output still works: another way, never a failure.
            *row("naming EBUSY") << w << naming << QByteArray() << 1 << EBUSY << false
                                 << (fresh ? failed : written);
            *row("naming EPERM") << w << naming << QByteArray() << 1 << EPERM << false << written;
            *row("kill at naming") << w << naming << QByteArray() << 1 << 0 << false << killed;
        }
    }
    void faults()
    {
        QFETCH(QString, writer);
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, anchor);
        QFETCH(int, k);
        QFETCH(int, err);
        QFETCH(bool, shortWrites);
        QFETCH(int, outcome);
        if (!FaultShim::loaded())
            QSKIP("needs the fault library (LD_PRELOAD)");
        const unsigned long nth = position(dryRun(writer, shortWrites), call, anchor, k);
        QVERIFY2(nth > 0, "the step is never reached");

        const Setup setup(writer);
        QVERIFY(setup.made);
        const QByteArray old = writer.endsWith(u"new"_s) ? QByteArray() : kOld;
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            FaultShim::shortWrites(shortWrites);
            if (err == 0)
                FaultShim::killAt(call.constData(), nth);
            else
                FaultShim::failAt(call.constData(), nth, err);
            ::_exit(runWriter(writer, setup.key) ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        const Outcome got = WIFSIGNALED(status) ? Outcome::Killed
            : WEXITSTATUS(status) == 0          ? Outcome::Written
                                                : Outcome::Failed;
        QCOMPARE(int(got), outcome);

        const QByteArray now = QFile::exists(setup.key) ? readFile(setup.key) : QByteArray();
        const QString folder = setup.dir.path();
        if (got == Outcome::Written) {
            QCOMPARE(now, kNew);
            QCOMPARE(entries(folder), setup.names);
        } else if (got == Outcome::Failed) {
            QCOMPARE(now, old);
            QCOMPARE(entries(folder), old.isEmpty() ? QStringList() : setup.names);
        } else if (writer == u"save-in-place"_s) {
            // Killed in place: whatever the name holds, the old content is kept whole.
            QCOMPARE(backups(folder), QStringList {u"key.txt.tallowick-backup"_s});
            QCOMPARE(readFile(setup.dir.filePath(backups(folder).first())), kOld);
        } else {
            QVERIFY2(now == old || now == kNew, now.left(80).constData());
            QVERIFY(backups(folder).isEmpty());
        }
        QVERIFY(entries(FileWriter::backupFolder()).isEmpty());
    }

    // The file's data is on disk before it gets its name, and the name after, on every way:
    // a crash never leaves an empty key under the user's name.
    void flushBeforeNaming_data()
    {
        QTest::addColumn<QString>("writer");
        for (const char* w :
             {"save-new", "save-replace", "save-in-place", "output-new", "output-replace"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void flushBeforeNaming()
    {
        QFETCH(QString, writer);
        if (!FaultShim::loaded())
            QSKIP("needs the fault library (LD_PRELOAD)");
        const QByteArray log = dryRun(writer, false);
        QVERIFY2(!log.isEmpty(), "not written");
        const QList<QByteArray> calls = log.split(',');
        bool written = false, namedSome = false;
        QByteArray last;  // the last write or flush of a file
        for (const QByteArray& c : calls) {
            if (c == "pwrite" || c == "write" || c == "ftruncate") {
                written = true;
                last = c;
            } else if (c == "fsync-file") {
                last = c;
            } else if (c == "linkat" || c == "renameat" || c == "renameat2") {
                QVERIFY2(last == "fsync-file", log.constData());
                namedSome = true;
            }
        }
        QVERIFY(written);
        // In place there is no name to give the key: its last write is flushed all the same.
        QVERIFY2(namedSome || last == "fsync-file", log.constData());
    }

    // A copy left by a write in place that was cut short is pointed at, and the next write
    // of that file is refused until the user moves it.
    void leftBackupRefused()
    {
        QTemporaryDir dir;
        const QString key = dir.filePath(u"key.txt"_s);
        QVERIFY(writeFile(key, kNew.left(100)));
        QVERIFY(writeFile(key + u".tallowick-backup"_s, kOld));
        QCOMPARE(FileWriter::leftBackup(QFile::encodeName(key)),
                 std::optional(QFile::encodeName(key + u".tallowick-backup"_s)));
        PosixFileSystem fs;
        try {
            static_cast<void>(fs.writeFileReplacing(key, kNew, {}, {}));
            QFAIL("written over a key whose old content is kept aside");
        } catch (const SysError& e) {
            QVERIFY2(e.description().contains(u"key.txt.tallowick-backup"_s),
                     qPrintable(e.description()));
        }
        QCOMPARE(readFile(key), kNew.left(100));
        QVERIFY(QFile::remove(key + u".tallowick-backup"_s));
        QVERIFY(!fs.writeFileReplacing(key, kNew, {}, {}));
        QCOMPARE(readFile(key), kNew);
    }

    // Another user's file in a shared folder is never written, whatever the kernel's own
    // setting for such files; the user's own file there is.
    void othersFileInSharedFolder()
    {
        const OtherUser user;
        if (!user.ready())
            QSKIP(user.skipped.constData());
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        QCOMPARE(::chmod(folder.constData(), 01777), 0);
        const QString key = dir.filePath(u"key.txt"_s);
        QVERIFY(writeFile(key, kOld));
        QCOMPARE(::chown(QFile::encodeName(key).constData(), user.uid, user.gid), 0);
        QCOMPARE(::chmod(QFile::encodeName(key).constData(), 0666), 0);

        for (const QString& writer : {u"save-replace"_s, u"output-replace"_s}) {
            QVERIFY2(!runWriter(writer, key), qPrintable(writer));
            QCOMPARE(readFile(key), kOld);
            QCOMPARE(statOwner(key), user.uid);
        }
        // The same folder, the user's own file: written.
        QVERIFY(user.run(QStringLiteral("printf new > '%1/own.txt'").arg(dir.path())));
        QCOMPARE(::chown(QFile::encodeName(key).constData(), 0, 0), 0);
        QVERIFY(runWriter(u"save-replace"_s, key));
        QCOMPARE(readFile(key), kNew);
        QCOMPARE(entries(dir.path()), (QStringList {u"key.txt"_s, u"own.txt"_s}));
    }

    // Where replacing through a new file cannot work but an open for output does (a file
    // mounted over, an append-only folder), the file is written in place, nothing left over.
    void writtenWhereAnOpenWorks_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("writer");
        for (const char* w : {"save-replace", "output-replace"}) {
            QTest::newRow(qPrintable(u"bind-mounted, "_s + QLatin1StringView(w)))
                << u"bind"_s << QString::fromLatin1(w);
            QTest::newRow(qPrintable(u"append-only folder, "_s + QLatin1StringView(w)))
                << u"append"_s << QString::fromLatin1(w);
        }
        QTest::newRow("append-only folder, a new key") << u"append"_s << u"save-new"_s;
    }
    void writtenWhereAnOpenWorks()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, writer);
        if (::geteuid() != 0)
            QSKIP("needs root to mount or set the append-only flag");
        QTemporaryDir dir;
        const QString key = dir.filePath(u"key.txt"_s);
        const QByteArray keyBytes = QFile::encodeName(key);
        const QByteArray folder = QFile::encodeName(dir.path());
        if (!writer.endsWith(u"new"_s))
            QVERIFY(writeFile(key, kOld));
        QTemporaryDir elsewhere;
        const QString source = elsewhere.filePath(u"mounted.txt"_s);
        bool mounted = false, appendOnly = false;
        if (setUp == u"bind"_s) {
            QVERIFY(writeFile(source, kOld));
            mounted = ::mount(QFile::encodeName(source).constData(), keyBytes.constData(), nullptr,
                              MS_BIND, nullptr) == 0;
            if (!mounted)
                QSKIP("cannot bind-mount here");
        } else {
            appendOnly = OtherUser::execute({u"chattr"_s, u"+a"_s, dir.path()});
            if (!appendOnly)
                QSKIP("this file system takes no append-only flag");
        }
        const bool written = runWriter(writer, key);
        const QStringList left = entries(dir.path());
        const QStringList kept = entries(FileWriter::backupFolder());
        const QByteArray now = readFile(key);
        if (mounted)
            ::umount(keyBytes.constData());
        if (appendOnly)
            QVERIFY(OtherUser::execute({u"chattr"_s, u"-a"_s, dir.path()}));
        QVERIFY(written);
        QCOMPARE(now, kNew);
        QCOMPARE(left, QStringList {u"key.txt"_s});
        QCOMPARE(kept, QStringList());
        if (mounted)
            QCOMPARE(readFile(source), kNew);
    }

    // Each fallback a write takes is one line of the file system's log, with the folder and the
    // errno that told it (none for a rule, such as a file with hard links written in place).
    void fallbacksLogged_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QByteArray>("refuse");
        QTest::addColumn<int>("flushErr");  // the file's flush fails with it; 0: it does not
        QTest::addColumn<bool>("hardLink");
        // Each line's start after the folder, and the errno name it ends with.
        QTest::addColumn<QStringList>("expected");
        const QString anonymous =
            u"no anonymous files (O_TMPFILE): the file made under a hidden name|EOPNOTSUPP"_s;
        QTest::newRow("a new key") << u"save-new"_s << QByteArray() << 0 << false << QStringList();
        QTest::newRow("a new key, no anonymous files")
            << u"save-new"_s << QByteArray("tmpfile") << 0 << false << QStringList {anonymous};
        QTest::newRow("a new key, anonymous files not linked")
            << u"output-new"_s << QByteArray("link") << 0 << false
            << QStringList {u"no hard links for anonymous files|EPERM"_s};
        QTest::newRow("a new key, no way of naming")
            << u"save-new"_s << QByteArray("tmpfile,link,noreplace") << 0 << false
            << QStringList {anonymous,
                            u"neither a rename that refuses a taken name nor hard links|EPERM"_s};
        QTest::newRow("a new key, nothing to flush")
            << u"save-new"_s << QByteArray() << EINVAL << false
            << QStringList {u"nothing to flush: the file named unflushed|EINVAL"_s};
        QTest::newRow("a key with a hard link")
            << u"save-replace"_s << QByteArray() << 0 << true
            << QStringList {u"a file with hard links: written in place|"_s};
    }
    void fallbacksLogged()
    {
        QFETCH(QString, writer);
        QFETCH(QByteArray, refuse);
        QFETCH(int, flushErr);
        QFETCH(bool, hardLink);
        QFETCH(QStringList, expected);
        if (!FaultShim::loaded())
            QSKIP("needs the fault library (LD_PRELOAD)");
        QTemporaryDir dir;
        const QString key = dir.filePath(u"key.txt"_s);
        if (!writer.endsWith(u"new"_s))
            QVERIFY(writeFile(key, kOld));
        if (hardLink)
            QVERIFY(::link(QFile::encodeName(key).constData(),
                           QFile::encodeName(dir.filePath(u"link.txt"_s)).constData()) == 0);
        const ProgramLog log(true);
        bool written = false;
        {
            const FaultShim faults("", refuse.constData());
            if (flushErr != 0)
                FaultShim::failAt("fsync-file", 1, flushErr);
            written = runWriter(writer, key);
        }
        QVERIFY(written);
        QCOMPARE(readFile(key), kNew);

        const QStringList lines = log.lines();
        QVERIFY2(lines.size() == expected.size(), qPrintable(lines.join(u'\n')));
        const QString prefix = u"tallowick.files: "_s + dir.path() + u": "_s;
        for (const QString& line : expected) {
            const QString start = prefix + line.section(u'|', 0, 0);
            const QString errnoName = line.section(u'|', 1);
            const auto taken = std::count_if(lines.cbegin(), lines.cend(), [&](const QString& got) {
                return got.startsWith(start) &&
                    (errnoName.isEmpty() ? !got.endsWith(u')')
                                         : got.endsWith(u", "_s + errnoName + u')'));
            });
            QVERIFY2(taken == 1, qPrintable(start + u" in:\n"_s + lines.join(u'\n')));
        }
    }

private:
    static uid_t statOwner(const QString& path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
    }
};

QTEST_GUILESS_MAIN(TestFileWriter)
#include "test_file_writer.moc"
