#include "example_plan.h"
#include "fake_dialogs.h"
#include "fake_message_boxes.h"
#include "faulty_file_system.h"
#include "file_helpers.h"
#include "locale_scope.h"

#include "dialogs/cdlg.h"
#include "job/save_command.h"
#include "job/string_plan_list.h"
#include "platform/narrow_text.h"
#include "platform/sys_error.h"

#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Every entry of a folder, hidden ones too.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

const QByteArray kOldPlan("old plan\r\n");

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
        const QString path = dir.filePath("old.txt");
        writeFile(path, QByteArray(5000, 'x'));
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
        const QString named = dir.filePath("999999999");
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
        QVERIFY(QDir(dir.path()).mkdir("sub"));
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
        const QString path = dir.filePath("plan.txt");
        writeFile(path, kOldPlan);

        QStringList sources, destinations;
        for (int i = 0; i < 600; ++i) {
            sources.append(QStringLiteral("/a/rather/long/source/folder/file%1.dat").arg(i));
            destinations.append(QStringLiteral("/out/%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        }
        Fixture f(sources, destinations);
        QCOMPARE(f.save(FileAnswer::chosen(path)), SaveCommand::Outcome::Failed);
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.shown[0].text.contains(SysError::describe(ErrorNumber::DiskFull)),
                 qPrintable(f.messages.shown[0].text));
        QCOMPARE(readFile(path), kOldPlan);
        QCOMPARE(entries(dir.path()), QStringList {"plan.txt"});
    }

    // A FIFO at the chosen name is refused at once, never opened: nothing waits for a reader.
    void fifoRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pipe");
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
        QCOMPARE(entries(dir.path()), QStringList {"pipe"});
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
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString target = dir.filePath("real/plan.txt"), link = dir.filePath("plan.txt");
        if (targetExists)
            writeFile(target, kOldPlan);
        QVERIFY(QFile::link(QStringLiteral("real/plan.txt"), link));  // relative, as ln -s makes
        Fixture f;
        QCOMPARE(f.save(FileAnswer::chosen(link)), SaveCommand::Outcome::Written);
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(readFile(target), kExampleBytes);
        QCOMPARE(entries(dir.filePath("real")), QStringList {"plan.txt"});
        QVERIFY(f.messages.shown.isEmpty());
    }

    // A failure the file system reports, made on demand: shown, the old file left alone.
    void scriptedWriteFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("plan.txt");
        writeFile(path, kOldPlan);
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
        const QString path = dir.filePath("plan.txt");
        writeFile(path, kOldPlan);
        Fixture f({QStringLiteral("/Исх/а.txt"), QStringLiteral("/Исх/café.txt")},
                  {QStringLiteral("/Кон/0001.jpg"), QStringLiteral("/Кон/0000.jpg")});
        QCOMPARE(f.save(FileAnswer::chosen(path)), SaveCommand::Outcome::Failed);
        QCOMPARE(f.messages.shown.size(), 1);
        const QString text = f.messages.shown[0].text;
        QVERIFY2(text.contains(QStringLiteral("Строка 2 ")) && text.contains(QStringLiteral("«é»")),
                 qPrintable(text));
        QVERIFY(text.contains(path));
        QCOMPARE(readFile(path), kOldPlan);
        QCOMPARE(entries(dir.path()), QStringList {"plan.txt"});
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
};

QTEST_GUILESS_MAIN(TestSaveCommand)
#include "test_save_command.moc"
