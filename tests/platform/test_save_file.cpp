#include "fault_shim.h"
#include "file_helpers.h"
#include "open_watch.h"
#include "other_user.h"

#include "platform/posix_file_system.h"
#include "platform/sys_error.h"

#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

// Saving a file (PosixFileSystem::writeFileReplacing) where another user could reach it, and
// under interrupted calls.

namespace {

// Both contents are nine bytes long, so a comparison of sizes could not tell an old file from a
// saved one.
const QByteArray kOld("old key\r\n");
const QByteArray kNew("new key\r\n");

QByteArray bytesOf(const QString& path)
{
    return QFile::encodeName(path);
}

// Uses lstat, so a link is described itself and not what it points to. A failed call gives mode 0,
// which makes a later comparison with an expected mode fail.
struct stat statOf(const QString& path)
{
    struct stat st {};
    if (::lstat(bytesOf(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

// The process's umask for a scope.
struct UmaskScope {
    // umask can only be read by setting it, so the constructor stores the previous mask that the
    // call returns. Threads started within the scope get the new mask too.
    explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

}  // namespace

using namespace Qt::StringLiterals;

class TestSaveFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    // A link at the chosen name is followed only as the kernel's rule for links in shared
    // folders would follow it: the link of another user in a sticky folder that everyone may
    // write is refused, and nothing of theirs changes.
    void linkAtTheName_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("folderTheirs");
        QTest::addColumn<bool>("linkTheirs");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("followed");
        QTest::newRow("own link, shared sticky folder") << 01777 << false << false << true << true;
        QTest::newRow("their link, shared sticky folder")
            << 01777 << false << true << true << false;
        QTest::newRow("their link to a missing file, shared sticky folder")
            << 01777 << false << true << false << false;
        QTest::newRow("their link, their sticky folder") << 01777 << true << true << true << true;
        QTest::newRow("their link, sticky folder not open to all")
            << 01775 << false << true << true << true;
        QTest::newRow("their link, shared folder without sticky")
            << 0777 << false << true << true << true;
    }
    void linkAtTheName()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, folderTheirs);
        QFETCH(bool, linkTheirs);
        QFETCH(bool, targetExists);
        QFETCH(bool, followed);
        const OtherUser other;
        if (!other.ready())
            QSKIP(other.skipped.constData());
        QTemporaryDir dir;
        // Their private folder, and the file the link names in it.
        const QString theirs = dir.filePath(u"theirs"_s), target = dir.filePath(u"theirs/secret"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"theirs"_s));
        if (targetExists) {
            QVERIFY(writeFile(target, kOld));
            QCOMPARE(::chown(bytesOf(target).constData(), other.uid, other.gid), 0);
            QCOMPARE(::chmod(bytesOf(target).constData(), 0600), 0);
        }
        QCOMPARE(::chown(bytesOf(theirs).constData(), other.uid, other.gid), 0);
        QCOMPARE(::chmod(bytesOf(theirs).constData(), 0700), 0);
        // The shared folder and the link planted in it.
        const QString shared = dir.filePath(u"shared"_s), name = dir.filePath(u"shared/plan.txt"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"shared"_s));
        QCOMPARE(::chown(bytesOf(shared).constData(), folderTheirs ? other.uid : 0, 0), 0);
        QCOMPARE(::chmod(bytesOf(shared).constData(), static_cast<mode_t>(folderMode)), 0);
        QVERIFY(QFile::link(target, name));
        if (linkTheirs)
            QCOMPARE(::lchown(bytesOf(name).constData(), other.uid, other.gid), 0);

        PosixFileSystem fs;
        std::optional<SysError> error;
        try {
            QVERIFY(!fs.writeFileReplacing(name, kNew, {}, {}));
        } catch (const SysError& e) {
            error = e;
        }
        QCOMPARE(QFileInfo(name).symLinkTarget(), target);
        QCOMPARE(entries(shared), QStringList {u"plan.txt"_s});
        QCOMPARE(entries(theirs),
                 targetExists || followed ? QStringList {u"secret"_s} : QStringList());
        if (followed) {
            QVERIFY2(!error, error ? qPrintable(error->description()) : "");
            QCOMPARE(readFile(target), kNew);
            QCOMPARE(statOf(target).st_uid, other.uid);
            return;
        }
        QVERIFY(error);
        QCOMPARE(error->number(), ErrorNumber::PermissionDenied);
        QVERIFY2(error->description().contains(QStringLiteral("ссылка другого пользователя")),
                 qPrintable(error->description()));
        if (targetExists) {
            QCOMPARE(readFile(target), kOld);
            QCOMPARE(int(statOf(target).st_mode & 07777), 0600);
        }
    }

    // The hidden file the new key is written into is never more open than the key: it is
    // made with the key's mode (a new key's: what an open for output makes) and is empty then.
    // It is looked at as it is opened, while Save waits. A new key gets a hidden file where
    // the file system has no anonymous files.
    void hiddenFileModeFromTheStart_data()
    {
        QTest::addColumn<int>("oldMode");  // -1: no key yet
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("made");
        QTest::addColumn<int>("final");
        QTest::newRow("a 0600 key") << 0600 << 022 << 0600 << 0600;
        QTest::newRow("a 0640 key under umask 077") << 0640 << 077 << 0600 << 0640;
        QTest::newRow("a new key") << -1 << 022 << 0644 << 0644;
        QTest::newRow("a new key under umask 077") << -1 << 077 << 0600 << 0600;
    }
    void hiddenFileModeFromTheStart()
    {
        QFETCH(int, oldMode);
        QFETCH(int, mask);
        QFETCH(int, made);
        QFETCH(int, final);
        if (oldMode < 0 && !FaultShim::loaded())
            QSKIP("needs the fault library (LD_PRELOAD)");
        const FaultShim noAnonymousFiles("", "tmpfile");
        QTemporaryDir dir;
        const QString key = dir.filePath(u"plan.txt"_s);
        if (oldMode >= 0) {
            QVERIFY(writeFile(key, kOld));
            QCOMPARE(::chmod(bytesOf(key).constData(), static_cast<mode_t>(oldMode)), 0);
        }
        std::optional<OpenWatch> watch(std::in_place, dir.path());
        if (!watch->ok())
            QSKIP("needs fanotify (root) to look at the hidden file as it is opened");
        const UmaskScope umask(static_cast<mode_t>(mask));

        PosixFileSystem fs;
        QString failure;
        std::thread save([&] {
            try {
                if (fs.writeFileReplacing(key, kNew, {}, {}))
                    failure = QStringLiteral("refused as a file of the plan");
            } catch (const SysError& e) {
                failure = e.description();
            }
        });
        struct stat seen {};
        QByteArray hidden;
        while (hidden.isEmpty() && watch->next([&](const OpenWatch::Open& open) {
            if (open.name.startsWith(".tallowick-") && ::fstat(open.fd, &seen) == 0)
                hidden = open.name;
        })) {}
        watch.reset();  // lets every later open go on, this thread's too
        save.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(!hidden.isEmpty());
        QCOMPARE(int(seen.st_mode & 07777), made);
        QCOMPARE(seen.st_size, off_t(0));
        QCOMPARE(int(statOf(key).st_mode & 07777), final);
        QCOMPARE(readFile(key), kNew);
    }

    // The file stays the same file: its extended attributes go with it.
    void extendedAttributesKept()
    {
        QTemporaryDir dir;
        const QString key = dir.filePath(u"plan.txt"_s);
        QVERIFY(writeFile(key, kOld));
        const QByteArray value("the user's note");
        if (::setxattr(bytesOf(key).constData(), "user.note", value.constData(),
                       static_cast<size_t>(value.size()), 0) != 0)
            QSKIP("this file system keeps no user attributes");
        PosixFileSystem fs;
        QVERIFY(!fs.writeFileReplacing(key, kNew, {}, {}));
        QCOMPARE(readFile(key), kNew);
        QByteArray kept(64, '\0');
        const ssize_t n = ::getxattr(bytesOf(key).constData(), "user.note", kept.data(),
                                     static_cast<size_t>(kept.size()));
        QVERIFY(n >= 0);
        kept.truncate(n);
        QCOMPARE(kept, value);
        QCOMPARE(entries(dir.path()), QStringList {u"plan.txt"_s});
    }

    // Every call Save makes that a signal can interrupt is interrupted once (the fault
    // library); Save goes on and writes the key, whichever way it writes it.
    void interruptedCallsRetried_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QStringList>("calls");  // each made, interrupted once and repeated
        const QStringList always {u"openat"_s, u"pwrite"_s, u"fsync"_s};
        QTest::newRow("a new key") << u"new"_s << always + QStringList {u"linkat"_s};
        QTest::newRow("a key replaced") << u"old"_s << always + QStringList {u"renameat"_s};
        QTest::newRow("a key through a link") << u"link"_s << always + QStringList {u"renameat"_s};
        QTest::newRow("a hard-linked key, in place")
            << u"hard"_s << always + QStringList {u"fallocate"_s, u"ftruncate"_s};
    }
    void interruptedCallsRetried()
    {
        QFETCH(QString, setUp);
        QFETCH(QStringList, calls);
        if (!FaultShim::loaded())
            QSKIP("needs the fault library (LD_PRELOAD)");
        QTemporaryDir dir;
        const QString key = dir.filePath(u"plan.txt"_s);
        QString chosen = key;
        if (setUp != u"new"_s)
            QVERIFY(writeFile(key, kOld));
        if (setUp == u"link"_s) {
            chosen = dir.filePath(u"link.txt"_s);
            QVERIFY(QFile::link(QStringLiteral("plan.txt"), chosen));
        }
        if (setUp == u"hard"_s)
            QCOMPARE(
                ::link(bytesOf(key).constData(), bytesOf(dir.filePath(u"other.txt"_s)).constData()),
                0);
        const QStringList before = entries(dir.path());

        PosixFileSystem fs;
        FaultShim::resetCounts();
        {
            const FaultShim faults("all");
            try {
                QVERIFY(!fs.writeFileReplacing(chosen, kNew, {}, {}));
            } catch (const SysError& e) {
                QFAIL(qPrintable(e.description()));
            }
        }
        for (const QString& call : calls)
            QVERIFY2(FaultShim::count(call.toLatin1().constData()) > 0, qPrintable(call));
        QCOMPARE(readFile(key), kNew);
        if (setUp == u"hard"_s)
            QCOMPARE(readFile(dir.filePath(u"other.txt"_s)), kNew);
        QCOMPARE(entries(dir.path()), setUp == u"new"_s ? QStringList {u"plan.txt"_s} : before);
    }
};

QTEST_GUILESS_MAIN(TestSaveFile)
#include "test_save_file.moc"
