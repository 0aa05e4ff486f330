#include "example_plan.h"
#include "fake_dialogs.h"
#include "fake_message_boxes.h"
#include "faulty_file_system.h"
#include "file_helpers.h"
#include "locale_scope.h"
#include "open_watch.h"
#include "other_user.h"
#include "string_plan_list.h"

#include "dialogs/cdlg.h"
#include "job/mapping_list_file.h"
#include "job/save_command.h"
#include "platform/narrow_text.h"
#include "platform/sys_error.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using FileAnswer = FakeFileDialogSystem::FileAnswer;

// Save over lists in memory and a wrapper whose dialog answers as scripted.
struct Fixture {
    explicit Fixture(const QStringList& sources = kExampleSources,
                     const QStringList& destinations = kExampleDestinations)
        : bat1(sources), bat2(destinations)
    {}

    SaveCommand::Outcome save(const FileAnswer& answer)
    {
        dialogs.files.fileAnswers.append(answer);
        return command.run();
    }
    // The name the last dialog proposed.
    QString proposed() const
    {
        return NarrowText::decodeUpToNul(dialogs.files.fileCalls.last().record.lpstrFile);
    }

    FakeDialogs dialogs;
    Cdlg cdlg {dialogs.system()};
    StringPlanList bat1, bat2;
    FaultyFileSystem fs;
    FakeMessageBoxes messages;
    SaveCommand command {cdlg, bat1, bat2, fs, messages};
};

const QByteArray kOldPlan("old plan\r\n");

// Everything under a folder, links not followed: each entry's path, kind and content.
QStringList tree(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = QDir(folder).relativeFilePath(entry.filePath());
        if (entry.isSymLink())
            out.append(name + QStringLiteral(" -> ") + entry.symLinkTarget());
        else if (entry.isDir())
            out.append(name + QLatin1Char('/'));
        else
            out.append(name + QStringLiteral(": ") +
                       QString::fromLatin1(readFile(entry.filePath())));
    }
    out.sort();
    return out;
}

// A folder of its own on a small tmpfs (root only), unmounted at the end.
struct SmallDisk {
    explicit SmallDisk(const char* size)
    {
        const QByteArray options = QByteArray("mode=0755,size=") + size;
        mounted = ::mount("tmpfs", at.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount(at.constData());
    }
    QTemporaryDir dir;
    QByteArray at = QFile::encodeName(dir.path());
    bool mounted = false;
};

// The command that runs `program` as `user` (no groups of root's, no capabilities).
QStringList asUser(const OtherUser& user, const QString& program, const QStringList& arguments)
{
    return QStringList {QStringLiteral("setpriv"),
                        QStringLiteral("--reuid=%1").arg(user.uid),
                        QStringLiteral("--regid=%1").arg(user.gid),
                        QStringLiteral("--clear-groups"),
                        QStringLiteral("--"),
                        program} +
        arguments;
}

// The key Save writes for the plan of long rows that save_in_process makes.
QByteArray longPlanBytes(int rows)
{
    QStringList sources, destinations;
    makeLongPlan(rows, sources, destinations);
    return MappingListFile::bytes(StringPlanList(sources), StringPlanList(destinations));
}

}  // namespace

class TestSaveCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    void examplePlanAndDialogRecord()
    {
        QTemporaryDir dir;
        Fixture f;
        const QString path = dir.filePath(QStringLiteral("plan.txt"));
        QCOMPARE(f.save(FileAnswer::chosen(path)), SaveCommand::Outcome::Written);

        const QByteArray bytes = readFile(path);
        QCOMPARE(bytes.size(), 64);
        QCOMPARE(bytes, kExampleBytes);
        QVERIFY(f.messages.shown.isEmpty());

        // The dialog: the two filter pairs; no flags, no default extension.
        QCOMPARE(f.dialogs.files.fileCalls.size(), 1);
        const OpenFileNameRecord& record = f.dialogs.files.fileCalls[0].record;
        QCOMPARE(f.dialogs.files.fileCalls[0].dialog, FakeFileDialogSystem::Dialog::Save);
        QCOMPARE(record.lpstrFilter,
                 NarrowText::encode(QStringLiteral("Текстовые файлы")) + '\0' + "*.txt" + '\0' +
                     NarrowText::encode(QStringLiteral("Все файлы")) + '\0' + "*.*" + '\0' + '\0');
        QCOMPARE(record.Flags, 0u);
        QVERIFY(record.lpstrDefExt.isEmpty() || record.lpstrDefExt.at(0) == '\0');
        QVERIFY(f.cdlg.CancelError());
        QCOMPARE(f.cdlg.FileName(), path);
    }

    void existingFileReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"old.txt"_s);
        QVERIFY(writeFile(path, QByteArray(5000, 'x')));
        Fixture f;
        f.save(FileAnswer::chosen(path));
        QCOMPARE(readFile(path), kExampleBytes);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void markerOnlyWhenCancelled()
    {
        QTemporaryDir dir;
        Fixture f;
        // A file whose own name is the marker is written like any other.
        const QString named = dir.filePath(u"999999999"_s);
        QCOMPARE(f.save(FileAnswer::chosen(named)), SaveCommand::Outcome::Written);
        QCOMPARE(readFile(named), kExampleBytes);

        // A cancel leaves the marker and writes nothing, the next time too.
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY(QFile::remove(named));
        QCOMPARE(f.save(FileAnswer::cancelled()), SaveCommand::Outcome::Cancelled);
        QCOMPARE(f.cdlg.FileName(), QStringLiteral("999999999"));
        QCOMPARE(f.save(FileAnswer::cancelled()), SaveCommand::Outcome::Cancelled);
        QCOMPARE(f.proposed(), QStringLiteral("999999999"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(QDir::setCurrent(QDir::rootPath()));
    }

    // A name the dialog cannot take fails before any dialog; nothing is written.
    void dialogFailure()
    {
        Fixture f;
        f.cdlg.setFileName(QString(256, QLatin1Char('a')));
        QCOMPARE(f.save(FileAnswer::chosen(QStringLiteral("/never/plan.txt"))),
                 SaveCommand::Outcome::Failed);
        QVERIFY(f.dialogs.files.fileCalls.isEmpty());
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(f.messages.shown[0].text, SysError::describe(ErrorNumber::InvalidArgument));
    }

    void writeFailure_data()
    {
        QTest::addColumn<QString>("target");  // under the temporary folder
        QTest::addColumn<int>("number");
        QTest::newRow("a folder") << "sub" << int(ErrorNumber::PathFileAccessError);
        QTest::newRow("missing parent") << "missing/plan.txt" << int(ErrorNumber::PathNotFound);
    }
    void writeFailure()
    {
        QFETCH(QString, target);
        QFETCH(int, number);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"sub"_s));
        Fixture f;
        const QString path = dir.filePath(target);
        QCOMPARE(f.save(FileAnswer::chosen(path)), SaveCommand::Outcome::Failed);
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.shown[0].text.contains(SysError::describe(number)),
                 qPrintable(f.messages.shown[0].text));
        QVERIFY(f.messages.shown[0].text.contains(path));
        // The next Save proposes the path that failed; it works once the folder is there.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (QFileInfo(path).isDir())
            return;
        f.save(FileAnswer::chosen(path));
        QCOMPARE(f.proposed(), path);
        QCOMPARE(readFile(path), kExampleBytes);
    }

    // A disk that fills up while the plan is written: the old plan stays whole, the reason is
    // shown, and no temporary file is left.
    void fullDisk()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        QTemporaryDir dir;
        const QByteArray mountPoint = QFile::encodeName(dir.path());
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=8k") != 0)
            QSKIP("cannot mount a tmpfs here");
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount(at.constData()); }
        } unmount {mountPoint};
        const QString path = dir.filePath(u"plan.txt"_s);
        QVERIFY(writeFile(path, kOldPlan));

        QStringList sources, destinations;
        makeLongPlan(600, sources, destinations);
        Fixture f(sources, destinations);
        QCOMPARE(f.save(FileAnswer::chosen(path)), SaveCommand::Outcome::Failed);
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.shown[0].text.contains(SysError::describe(ErrorNumber::DiskFull)),
                 qPrintable(f.messages.shown[0].text));
        QCOMPARE(readFile(path), kOldPlan);
        QCOMPARE(entries(dir.path()), QStringList {u"plan.txt"_s});
    }

    // A FIFO at the chosen name is refused at once, never opened: nothing waits for a reader.
    void fifoRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"pipe"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        Fixture f;
        QCOMPARE(f.save(FileAnswer::chosen(path)), SaveCommand::Outcome::Failed);
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.shown[0].text.contains(QStringLiteral("канал")),
                 qPrintable(f.messages.shown[0].text));
        QVERIFY(f.messages.shown[0].text.contains(path));
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QCOMPARE(entries(dir.path()), QStringList {u"pipe"_s});
    }

    // A link at the chosen name stays a link; the file it names gets the plan.
    void linkFollowed_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("to a plan") << true;
        QTest::newRow("to a missing file") << false;
    }
    void linkFollowed()
    {
        QFETCH(bool, targetExists);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"real"_s));
        const QString target = dir.filePath(u"real/plan.txt"_s), link = dir.filePath(u"plan.txt"_s);
        if (targetExists)
            QVERIFY(writeFile(target, kOldPlan));
        QVERIFY(QFile::link(QStringLiteral("real/plan.txt"), link));  // relative, as ln -s makes
        Fixture f;
        QCOMPARE(f.save(FileAnswer::chosen(link)), SaveCommand::Outcome::Written);
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(readFile(target), kExampleBytes);
        QCOMPARE(entries(dir.filePath(u"real"_s)), QStringList {u"plan.txt"_s});
        QVERIFY(f.messages.shown.isEmpty());
    }

    // A failure the file system reports, made on demand: shown, the old file left alone.
    void scriptedWriteFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"plan.txt"_s);
        QVERIFY(writeFile(path, kOldPlan));
        Fixture f;
        f.fs.writeFailure = ErrorNumber::DeviceIoError;
        QCOMPARE(f.save(FileAnswer::chosen(path)), SaveCommand::Outcome::Failed);
        QCOMPARE(f.fs.written, QStringList {path});
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(f.messages.shown[0].text.contains(SysError::describe(ErrorNumber::DeviceIoError)));
        QCOMPARE(readFile(path), kOldPlan);
    }

    // A character the code page lacks is never written as "?": Save refuses, naming the row,
    // and the old file stays as it was.
    void characterMissingFromCodePage()
    {
        LocaleScope locale("ru_RU.CP1251");
        if (!locale.ok())
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"plan.txt"_s);
        QVERIFY(writeFile(path, kOldPlan));
        Fixture f({QStringLiteral("/Исх/а.txt"), QStringLiteral("/Исх/café.txt")},
                  {QStringLiteral("/Кон/0001.jpg"), QStringLiteral("/Кон/0000.jpg")});
        QCOMPARE(f.save(FileAnswer::chosen(path)), SaveCommand::Outcome::Failed);
        QCOMPARE(f.messages.shown.size(), 1);
        const QString text = f.messages.shown[0].text;
        QVERIFY2(text.contains(QStringLiteral("Строка 2 ")) && text.contains(QStringLiteral("«é»")),
                 qPrintable(text));
        QVERIFY(text.contains(path));
        QCOMPARE(readFile(path), kOldPlan);
        QCOMPARE(entries(dir.path()), QStringList {u"plan.txt"_s});
    }

    void cyrillicCodePage()
    {
        LocaleScope locale("ru_RU.CP1251");
        if (!locale.ok())
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        QTemporaryDir dir;
        Fixture f({QStringLiteral("/Исх/а.txt")}, {QStringLiteral("/Кон/0000.jpg")});
        const QString path = dir.filePath(QStringLiteral("план.txt"));
        f.save(FileAnswer::chosen(path));
        // One byte per Cyrillic letter: И с х, а; К о н; the file's own name too.
        QCOMPARE(readFileBytes(dir.path().toUtf8() + "/\xEF\xEB\xE0\xED.txt"),
                 QByteArray("/\xC8\xF1\xF5/\xE0.txt -> /\xCA\xEE\xED/0000.jpg\r\n"));
    }

    // A name that is one of the plan's own files, compared as files and not as texts, is
    // refused; nothing anywhere changes.
    void planFilesRefused_data()
    {
        QTest::addColumn<QString>("chosen");  // under the temporary folder
        QTest::addColumn<QString>("named");  // what the message names
        QTest::newRow("a source") << u"in/a.txt"_s << u"исходный файл строки 1"_s;
        QTest::newRow("a source spelt otherwise") << u"in/./b.txt"_s << u"исходный файл строки 2"_s;
        QTest::newRow("a hard link of a source") << u"hard.txt"_s << u"исходный файл строки 1"_s;
        QTest::newRow("a link to a source") << u"soft.txt"_s << u"исходный файл строки 2"_s;
        QTest::newRow("a destination copied") << u"out/0000.jpg"_s << u"конечный файл строки 2"_s;
        QTest::newRow("a destination to come") << u"out/0001.jpg"_s << u"конечный файл строки 1"_s;
        QTest::newRow("a destination to come, spelt otherwise")
            << u"in/../out/0001.jpg"_s << u"конечный файл строки 1"_s;
        QTest::newRow("a link to a destination to come")
            << u"ahead.txt"_s << u"конечный файл строки 1"_s;
    }
    void planFilesRefused()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {u"in/a.txt"_s, u"in/b.txt"_s, u"out/0000.jpg"_s}));
        QCOMPARE(::link(QFile::encodeName(dir.filePath(u"in/a.txt"_s)).constData(),
                        QFile::encodeName(dir.filePath(u"hard.txt"_s)).constData()),
                 0);
        QVERIFY(QFile::link(QStringLiteral("in/b.txt"), dir.filePath(u"soft.txt"_s)));
        QVERIFY(QFile::link(QStringLiteral("out/0001.jpg"), dir.filePath(u"ahead.txt"_s)));
        const QStringList before = tree(dir.path());

        Fixture f({dir.filePath(u"in/a.txt"_s), dir.filePath(u"in/b.txt"_s)},
                  {dir.filePath(u"out/0001.jpg"_s), dir.filePath(u"out/0000.jpg"_s)});
        const QString path = dir.filePath(chosen);
        QCOMPARE(f.save(FileAnswer::chosen(path)), SaveCommand::Outcome::Failed);
        QCOMPARE(f.messages.shown.size(), 1);
        const QString text = f.messages.shown[0].text;
        QVERIFY2(text.contains(named) && text.contains(path), qPrintable(text));
        QCOMPARE(f.messages.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(tree(dir.path()), before);
    }

    // The key never goes among the copies, whoever is given their folder could unblind them:
    // a name in or below the copies' folder is refused, however it is spelt; beside it, written.
    void keyNotAmongCopies_data()
    {
        QTest::addColumn<QString>("chosen");  // under the temporary folder
        QTest::addColumn<bool>("refused");
        QTest::newRow("in the copies' folder") << u"out/key.txt"_s << true;
        QTest::newRow("through a link to the folder") << u"link/key.txt"_s << true;
        QTest::newRow("the folder spelt with ./") << u"out/./key.txt"_s << true;
        QTest::newRow("a link there to a key") << u"there.txt"_s << true;
        QTest::newRow("below the folder") << u"out/sub/key.txt"_s << true;
        QTest::newRow("beside the folder") << u"key.txt"_s << false;
    }
    void keyNotAmongCopies()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {u"in/a.txt"_s, u"in/b.txt"_s, u"out/sub/note"_s}));
        QVERIFY(QFile::link(QStringLiteral("out"), dir.filePath(u"link"_s)));
        QVERIFY(QFile::link(QStringLiteral("out/key.txt"), dir.filePath(u"there.txt"_s)));
        const QStringList before = tree(dir.path());

        Fixture f({dir.filePath(u"in/a.txt"_s), dir.filePath(u"in/b.txt"_s)},
                  {dir.filePath(u"out/0001.jpg"_s), dir.filePath(u"out/0000.jpg"_s)});
        const QString path = dir.filePath(chosen);
        QCOMPARE(f.save(FileAnswer::chosen(path)),
                 refused ? SaveCommand::Outcome::Failed : SaveCommand::Outcome::Written);
        if (!refused) {
            QVERIFY(f.messages.shown.isEmpty());
            QCOMPARE(tree(dir.path()).size(), before.size() + 1);
            return;
        }
        QCOMPARE(f.messages.shown.size(), 1);
        const QString text = f.messages.shown[0].text;
        QVERIFY2(text.contains(u"каталоге копий"_s) && text.contains(path), qPrintable(text));
        QCOMPARE(f.messages.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(tree(dir.path()), before);
    }

    // Save as an ordinary user may write exactly what opening the file for output may, and the
    // file stays the same file: its links, owner, group and mode. On a full disk the old key
    // stays whole. Save runs in a process of its own, as the user (setpriv) or as root.
    void permissionsAsOpenForOutput_data()
    {
        QTest::addColumn<int>("mode");  // of the old key
        QTest::addColumn<bool>("usersKey");  // the key is the user's, else root's
        QTest::addColumn<bool>("folderWritable");  // by the user
        QTest::addColumn<bool>("hardLinked");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("byRoot");  // root saves, not the user
        QTest::addColumn<int>("failure");  // 0: written
        QTest::newRow("read-only file") << 0444 << true << true << false << false << false
                                        << int(ErrorNumber::PermissionDenied);
        QTest::newRow("read-only file, by root")
            << 0444 << true << true << false << false << true << 0;
        QTest::newRow("writable file in a read-only folder")
            << 0644 << true << false << false << false << false << 0;
        QTest::newRow("hard-linked file") << 0644 << true << true << true << false << false << 0;
        QTest::newRow("owner and mode kept")
            << 0640 << true << true << false << false << false << 0;
        QTest::newRow("root's file open to all")
            << 0666 << false << true << false << false << false << 0;
        QTest::newRow("full disk")
            << 0644 << true << true << false << true << false << int(ErrorNumber::DiskFull);
        QTest::newRow("full disk, read-only folder")
            << 0644 << true << false << false << true << false << int(ErrorNumber::DiskFull);
    }
    void permissionsAsOpenForOutput()
    {
        QFETCH(int, mode);
        QFETCH(bool, usersKey);
        QFETCH(bool, folderWritable);
        QFETCH(bool, hardLinked);
        QFETCH(bool, diskFull);
        QFETCH(bool, byRoot);
        QFETCH(int, failure);
        const OtherUser user;
        if (!user.ready())
            QSKIP(user.skipped.constData());
        SmallDisk disk(diskFull ? "8k" : "1m");
        if (!disk.mounted)
            QSKIP("cannot mount a tmpfs here");
        const QString folder = disk.dir.path(), key = disk.dir.filePath(u"plan.txt"_s);
        const QByteArray keyBytes = QFile::encodeName(key);
        QVERIFY(writeFile(key, kOldPlan));
        const uid_t owner = usersKey ? user.uid : 0;
        const gid_t group = usersKey ? user.gid : 0;
        QCOMPARE(::chown(keyBytes.constData(), owner, group), 0);
        QCOMPARE(::chmod(keyBytes.constData(), static_cast<mode_t>(mode)), 0);
        QStringList names {u"plan.txt"_s};
        if (hardLinked) {
            QCOMPARE(::link(keyBytes.constData(), QByteArray(disk.at + "/other.txt").constData()),
                     0);
            names.prepend(u"other.txt"_s);
        }
        QCOMPARE(::chown(disk.at.constData(), user.uid, user.gid), 0);
        QCOMPARE(::chmod(disk.at.constData(), folderWritable ? 0755 : 0555), 0);

        // Relative to its working folder: the user needs no way into the test's folders.
        const QStringList arguments {QStringLiteral("plan.txt"), QStringLiteral("600")};
        const QStringList command = byRoot
            ? QStringList {QString::fromUtf8(SAVE_IN_PROCESS)} + arguments
            : asUser(user, QString::fromUtf8(SAVE_IN_PROCESS), arguments);
        // A state folder of the saving user's own, where a key written in place keeps its old
        // content while its folder takes no copy.
        QTemporaryDir state;
        QCOMPARE(::chown(QFile::encodeName(state.path()).constData(), byRoot ? 0 : user.uid,
                         byRoot ? 0 : user.gid),
                 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_STATE_HOME"_s, state.path());
        QProcess save;
        save.setProcessEnvironment(environment);
        save.setWorkingDirectory(folder);
        save.start(command.first(), command.mid(1));
        QVERIFY(save.waitForFinished(30000));
        const QString shown = QString::fromUtf8(save.readAllStandardOutput());
        QCOMPARE(save.exitCode(), failure ? 1 : 0);
        QCOMPARE(entries(state.filePath(u"tallowick"_s)), QStringList());
        if (failure) {
            QVERIFY2(shown.contains(SysError::describe(failure)), qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("plan.txt")), qPrintable(shown));
        } else {
            QVERIFY2(shown.isEmpty(), qPrintable(shown));
        }
        const QByteArray expected = failure ? kOldPlan : longPlanBytes(600);
        for (const QString& name : names)
            QCOMPARE(readFile(disk.dir.filePath(name)), expected);
        struct stat after {};
        QCOMPARE(::stat(keyBytes.constData(), &after), 0);
        QCOMPARE(after.st_uid, owner);
        QCOMPARE(after.st_gid, group);
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(int(after.st_nlink), int(names.size()));
        QCOMPARE(entries(folder), names);  // and no hidden file
    }

    // A Save killed part way leaves its hidden file beside the old key, which it has not
    // touched; the next Save beside that name removes it.
    void killedSaveCleanedByNextSave()
    {
        QTemporaryDir dir;
        const QString key = dir.filePath(u"plan.txt"_s);
        QVERIFY(writeFile(key, kOldPlan));
        std::optional<OpenWatch> watch(std::in_place, dir.path());
        if (!watch->ok())
            QSKIP("needs fanotify (root) to stop Save at its hidden file");
        QProcess save;
        save.setWorkingDirectory(dir.path());
        save.start(QString::fromUtf8(SAVE_IN_PROCESS), {QStringLiteral("plan.txt")});
        QByteArray hidden;
        // Killed while its hidden file is being opened: it never runs another instruction.
        while (hidden.isEmpty() && watch->next([&](const OpenWatch::Open& open) {
            if (!open.name.startsWith(".tallowick-"))
                return;
            hidden = open.name;
            QCOMPARE(open.pid, pid_t(save.processId()));
            ::kill(open.pid, SIGKILL);
        })) {}
        watch.reset();
        QVERIFY(save.waitForFinished(30000));
        QCOMPARE(save.exitStatus(), QProcess::CrashExit);
        QVERIFY(hidden.endsWith(".save"));
        QCOMPARE(entries(dir.path()), (QStringList {QString::fromLatin1(hidden), u"plan.txt"_s}));
        QCOMPARE(readFile(key), kOldPlan);

        Fixture f;
        QCOMPARE(f.save(FileAnswer::chosen(key)), SaveCommand::Outcome::Written);
        QCOMPARE(readFile(key), kExampleBytes);
        QCOMPARE(entries(dir.path()), QStringList {u"plan.txt"_s});
    }
};

QTEST_GUILESS_MAIN(TestSaveCommand)
#include "test_save_command.moc"
