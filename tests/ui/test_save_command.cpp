/*
 * Drives the Save button of the main window with scripted dialog answers and checks the bytes of
 * the mapping list that lands on disk. A test fills the two lists, either directly or through the
 * pickers and Create, then queues a dialog answer, clicks Save and reads the file back. The
 * recorded dialog calls and shown messages tell what the user would have met. The window's dialog
 * wrapper keeps its last path between dialogs, so the order of saves within a test matters. Locale
 * and current directory belong to the whole process, so tests that change them put them back.
 */
#include "file_helpers.h"
#include "main_fixture.h"

#include "desktop/window_handles.h"
#include "dialogs/cdlg.h"
#include "job/mapping_list_file.h"
#include "platform/narrow_text.h"

#include <QApplication>

#include <clocale>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using FileAnswer = FakeFileDialogSystem::FileAnswer;

// The text of a narrow buffer up to its first NUL.
QString bufferText(const QByteArray& buffer)
{
    // With no NUL in the buffer indexOf gives -1 and the whole buffer is decoded; a NUL at index 0
    // gives an empty text.
    const qsizetype end = buffer.indexOf('\0');
    return NarrowText::decode(end < 0 ? buffer : buffer.left(end));
}

// The window with a plan put straight into its lists and Save enabled.
struct SaveFixture : MainFixture {
    // Rows are paired by position, so both lists need the same length. The paths need not exist,
    // because Save only writes their text.
    void setPlan(const QStringList& sources, const QStringList& destinations)
    {
        for (const QString& row : sources)
            ui.Bat1->append(row);
        for (const QString& row : destinations)
            ui.Bat2->append(row);
        // A click on a disabled button does nothing, so Save has to be enabled by hand here. The
        // three states together match what the tests compare with kPlanBuilt.
        ui.Command3->setEnabled(true);
        ui.Command4->setEnabled(true);
        ui.Command6->setEnabled(false);
    }
    // Save, answering the dialog with `answer`.
    void save(const FileAnswer& answer)
    {
        // The answer must be queued before the click, since mouseClick delivers the events before
        // it returns.
        dialogs.files.fileAnswers.append(answer);
        QTest::mouseClick(ui.Command3, Qt::LeftButton);
    }
};

const QStringList kExampleSources {QStringLiteral("C:\\In\\a.txt"),
                                   QStringLiteral("C:\\In\\b.txt")};
// The numbers run backwards on purpose of the check: output sorted by destination would put 0000
// first and fail the comparison.
const QStringList kExampleDestinations {QStringLiteral("D:\\Out\\0001.jpg"),
                                        QStringLiteral("D:\\Out\\0000.jpg")};
const QByteArray
    kExampleBytes("C:\\In\\a.txt -> D:\\Out\\0001.jpg\r\nC:\\In\\b.txt -> D:\\Out\\0000.jpg\r\n");

// Switches the locale of the whole process for one scope. Declare it before the folder and the
// fixture, so that they are destroyed while it still holds.
class LocaleScope {
public:
    // setlocale returns null for a locale that is not installed and leaves the current one in
    // force, so callers check ok() before relying on it.
    explicit LocaleScope(const char* name) : m_ok(std::setlocale(LC_ALL, name) != nullptr) {}
    // Goes back to the fixed locale that initTestCase sets, not to whichever was active before.
    ~LocaleScope() { std::setlocale(LC_ALL, "C.UTF-8"); }
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

}  // namespace

class TestSaveCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs after QApplication is constructed, which on Unix takes the locale from the
        // environment; setting it here makes the encoded bytes independent of the machine.
        std::setlocale(LC_ALL, "C.UTF-8");
        QApplication::setApplicationName(QStringLiteral("Tallowick"));
    }

    void examplePlanAndDialogRecord()
    {
        QTemporaryDir dir;
        SaveFixture f;
        f.setPlan(kExampleSources, kExampleDestinations);
        const QString path = dir.filePath(QStringLiteral("plan.txt"));
        f.save(FileAnswer::chosen(path));

        const QByteArray bytes = readFile(path);
        // Each row is 11 + 4 + 15 + 2 = 32 bytes: source, arrow, destination and CRLF. Two rows
        // give 64, so the last row ends in CRLF as well.
        QCOMPARE(bytes.size(), 64);
        QCOMPARE(bytes, kExampleBytes);
        // Save changes nothing in the window.
        QCOMPARE(f.commands(), kPlanBuilt);
        QCOMPARE(f.ui.Bat1->count(), 2);
        QCOMPARE(f.ui.Bat2->count(), 2);
        QVERIFY(f.messages.shown.isEmpty());

        // The dialog: the two filter pairs; no flags, no default extension.
        QCOMPARE(f.dialogs.files.fileCalls.size(), 1);
        const OpenFileNameRecord& record = f.dialogs.files.fileCalls[0].record;
        QCOMPARE(f.dialogs.files.fileCalls[0].dialog, FakeFileDialogSystem::Dialog::Save);
        // The NULs are added as single characters because a C string literal would be cut at the
        // first one. Each label and pattern ends in a NUL, and one more closes the list.
        QCOMPARE(record.lpstrFilter,
                 NarrowText::encode(QStringLiteral("Текстовые файлы")) + '\0' + "*.txt" + '\0' +
                     NarrowText::encode(QStringLiteral("Все файлы")) + '\0' + "*.*" + '\0' + '\0');
        QCOMPARE(record.Flags, 0u);
        QVERIFY(record.lpstrDefExt.isEmpty() || record.lpstrDefExt.at(0) == '\0');
        QVERIFY(f.main.dialogWrapper()->CancelError());
        QCOMPARE(f.main.dialogWrapper()->FileName(), path);
    }

    void sharedWrapperCarriesOver()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/a", "in/b", "in/c"}));
        SaveFixture f;
        f.pickSource(dir.filePath("in"));
        f.pickDestination(dir.filePath("out"));
        f.create();
        const QString first = dir.filePath("first.txt");
        f.save(FileAnswer::chosen(first));

        // The lines follow Bat1's order, whatever the numbers.
        QByteArray expected;
        for (int i = 0; i < 3; ++i)
            expected += (f.ui.Bat1->row(i) + " -> " + f.ui.Bat2->row(i) + "\r\n").toUtf8();
        QCOMPARE(readFile(first), expected);

        // Owner and initial folder come from the pickers; the next dialog proposes the last path.
        const OpenFileNameRecord& record = f.dialogs.files.fileCalls[0].record;
        // The record is a reference into fileCalls, so it is read in full before the next save
        // adds another call.
        QCOMPARE(record.hwndOwner, WindowHandles::handleFor(&f.main));
        QCOMPARE(bufferText(record.lpstrInitialDir), dir.filePath("out"));
        QCOMPARE(bufferText(record.lpstrFile), QString());
        f.save(FileAnswer::chosen(dir.filePath("second.txt")));
        QCOMPARE(bufferText(f.dialogs.files.fileCalls[1].record.lpstrFile), first);
        // Two saves of one plan give the same file.
        QCOMPARE(readFile(dir.filePath("second.txt")), expected);
        QCOMPARE(f.commands(), kPlanBuilt);
    }

    void emptyPlanGivesEmptyFile()
    {
        QTemporaryDir dir;
        // The hidden file is the folder's only entry, and it does not become a row: Create still
        // enables Save, but the plan has no lines.
        QVERIFY(makeFiles(dir.path(), {"in/.hidden"}));
        SaveFixture f;
        f.pickSource(dir.filePath("in"));
        f.pickDestination(dir.filePath("out"));
        f.create();
        QCOMPARE(f.commands(), kPlanBuilt);
        const QString path = dir.filePath("empty.txt");
        QVERIFY(makeFiles(dir.path(), {"empty.txt"}));  // an existing file is emptied
        f.save(FileAnswer::chosen(path));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(readFile(path), QByteArray());
    }

    void existingFileReplaced()
    {
        QTemporaryDir dir;
        // The inner scope closes and flushes the old file before Save opens it. At 5000 bytes it
        // is far longer than the 64 written, so any leftover tail would show.
        const QString path = dir.filePath("old.txt");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'x'));
        }
        SaveFixture f;
        f.setPlan(kExampleSources, kExampleDestinations);
        f.save(FileAnswer::chosen(path));
        QCOMPARE(readFile(path), kExampleBytes);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void markerOnlyWhenCancelled()
    {
        QTemporaryDir dir;
        SaveFixture f;
        f.setPlan(kExampleSources, kExampleDestinations);
        // A file whose own name is the marker is written like any other.
        const QString named = dir.filePath("999999999");
        f.save(FileAnswer::chosen(named));
        QCOMPARE(readFile(named), kExampleBytes);

        // A cancel leaves the marker and writes nothing, the next time too.
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY(QFile::remove(named));
        f.save(FileAnswer::cancelled());
        QCOMPARE(f.main.dialogWrapper()->FileName(), QStringLiteral("999999999"));
        f.save(FileAnswer::cancelled());
        // The second dialog was opened with the marker as its proposed name, left there by the
        // first cancel.
        QCOMPARE(bufferText(f.dialogs.files.fileCalls.last().record.lpstrFile),
                 QStringLiteral("999999999"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.commands(), kPlanBuilt);
        // Leaves the temporary folder before it is deleted at the end of the test.
        QVERIFY(QDir::setCurrent(QDir::rootPath()));
    }

    // Each row runs writeFailure once. The enum is cast to int because QFETCH must use the same
    // type as the column.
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
        SaveFixture f;
        f.setPlan(kExampleSources, kExampleDestinations);
        const QString path = dir.filePath(target);
        f.save(FileAnswer::chosen(path));
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.shown[0].text.contains(SysError::describe(number)),
                 qPrintable(f.messages.shown[0].text));
        QVERIFY(f.messages.shown[0].text.contains(path));
        QCOMPARE(f.commands(), kPlanBuilt);
        QCOMPARE(f.ui.Bat1->count(), 2);
        QCOMPARE(f.ui.Bat2->count(), 2);
        // The next Save proposes the path that failed; it works once the folder is there.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (QFileInfo(path).isDir())
            return;
        f.save(FileAnswer::chosen(path));
        QCOMPARE(readFile(path), kExampleBytes);
    }

    void fullDisk()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        QTemporaryDir dir;
        const QByteArray mountPoint = QFile::encodeName(dir.path());
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=8k") != 0)
            QSKIP("cannot mount a tmpfs here");
        // Declared after the QTemporaryDir and so destroyed before it: the folder cannot be
        // removed while the tmpfs is mounted on it. It also unmounts when a check below returns
        // early.
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount(at.constData()); }
        } unmount {mountPoint};

        QStringList sources, destinations;
        // Rows take 57 to 59 bytes, 35,290 in all, over four times the 8 KiB asked for.
        for (int i = 0; i < 600; ++i) {
            sources.append(QStringLiteral("/a/rather/long/source/folder/file%1.dat").arg(i));
            destinations.append(QStringLiteral("/out/%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        }
        SaveFixture f;
        f.setPlan(sources, destinations);
        f.save(FileAnswer::chosen(dir.filePath("plan.txt")));
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.shown[0].text.contains(SysError::describe(ErrorNumber::DiskFull)),
                 qPrintable(f.messages.shown[0].text));
        QCOMPARE(f.commands(), kPlanBuilt);
    }

    void cyrillicUtf8()
    {
        LocaleScope locale("C.UTF-8");
        QVERIFY(locale.ok());
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {QStringLiteral("Исходные/файл.txt")}));
        SaveFixture f;
        f.pickSource(dir.filePath(QStringLiteral("Исходные")));
        f.pickDestination(dir.filePath(QStringLiteral("Готово")));
        f.ui.Text1->setText(QStringLiteral("фото"));
        f.create();
        const QString path = dir.filePath(QStringLiteral("Список.txt"));
        f.save(FileAnswer::chosen(path));
        // The single source gets number 0000, and the text typed in Text1 becomes the extension.
        QCOMPARE(readFile(path),
                 (dir.filePath(QStringLiteral("Исходные/файл.txt")) + " -> " +
                  dir.filePath(QStringLiteral("Готово/0000.фото")) + "\r\n")
                     .toUtf8());
    }

    void cyrillicCodePage()
    {
        LocaleScope locale("ru_RU.CP1251");
        if (!locale.ok())
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        QTemporaryDir dir;
        SaveFixture f;
        // The seven Cyrillic letters in this row would take 14 bytes in UTF-8 but take 7 here, so
        // the comparison tells the two encodings apart.
        f.setPlan({QStringLiteral("/Исх/а.txt")}, {QStringLiteral("/Кон/0000.jpg")});
        const QString path = dir.filePath(QStringLiteral("план.txt"));
        f.save(FileAnswer::chosen(path));
        // One byte per Cyrillic letter: И с х, а; К о н.
        QCOMPARE(readFile(path),
                 QByteArray("/\xC8\xF1\xF5/\xE0.txt -> /\xCA\xEE\xED/0000.jpg\r\n"));
    }
};

QTEST_MAIN(TestSaveCommand)
#include "test_save_command.moc"
