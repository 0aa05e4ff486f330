// The real file dialogs and folder browser, driven through Cdlg and the records, with a timer
// acting as the user.
#include "cdlg_test_access.h"
#include "desktop/files/byte_file_dialog.h"
#include "desktop/files/byte_folder_browser.h"
#include "desktop/help_button.h"
#include "desktop/qt_dialogs.h"
#include "desktop/window_handles.h"
#include "dialogs/cdlg.h"
#include "file_helpers.h"
#include "locale_scope.h"
#include "modal_script.h"
#include "platform/narrow_text.h"
#include "platform/path_bytes.h"
#include "platform/sys_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <clocale>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// Descriptions and patterns alternate between the bars, and the filter index counts the pairs from
// one: 1 is the *.txt entry, 2 is "Все файлы".
const QString kSaveFilter = QStringLiteral("Текстовые файлы|*.txt|Все файлы|*.*");

// A step for the file dialog on top: inspect or change it, then close it the given way.
enum class Close { Accept, Reject, Stay };

// Closes `dialog` the given way. Accepting may bring up a nested box; this tick ends first.
void closeDialog(QDialog* dialog, Close close)
{
    if (close == Close::Accept)
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    else if (close == Close::Reject)
        dialog->reject();
}

// Builds a step that returns false while something other than a QFileDialog is on top, and so
// stays pending. `act` may be null when the dialog only has to be closed. The returned function
// holds its own copies of `act` and `close`, but the lambdas passed in refer to locals of the
// test, which must outlive the call that shows the dialog.
ModalScript::Step onFileDialog(std::function<void(QFileDialog*)> act, Close close)
{
    return [act, close](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return false;
        if (act)
            act(dialog);
        closeDialog(dialog, close);
        return true;
    };
}

// Answers a message box and, when `text` is not null, stores what it said. `answer` must be a
// button the box really has, because button() gives null for one it lacks.
ModalScript::Step onMessageBox(QString* text, QMessageBox::StandardButton answer)
{
    return [text, answer](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        // The text is copied before the click, since the click closes the box.
        if (text)
            *text = box->text();
        box->button(answer)->click();
        return true;
    };
}

// A step for the open or save dialog on top, the toolkit's or the one over the folders' bytes
// (in a single-byte locale): inspect or change it, then close it the given way.
ModalScript::Step onAnyFileDialog(std::function<void(QDialog*)> act, Close close)
{
    return [act, close](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        // Both kinds are tested by name because a message box is a QDialog too; the cast above
        // alone would let this step take one for the file dialog.
        if (!qobject_cast<QFileDialog*>(w) && !qobject_cast<ByteFileDialog*>(w))
            return false;
        if (act)
            act(dialog);
        closeDialog(dialog, close);
        return true;
    };
}

// The folder a file dialog shows, whichever kind it is.
QString shownFolder(QDialog* dialog)
{
    if (auto* files = qobject_cast<QFileDialog*>(dialog))
        return files->directory().absolutePath();
    if (auto* bytes = qobject_cast<ByteFileDialog*>(dialog))
        return bytes->folder();
    return {};
}

// A dialog of neither kind counts as an open dialog, so a test that expects AcceptSave fails on it
// instead of passing by accident.
QFileDialog::AcceptMode acceptModeOf(QDialog* dialog)
{
    if (auto* files = qobject_cast<QFileDialog*>(dialog))
        return files->acceptMode();
    auto* bytes = qobject_cast<ByteFileDialog*>(dialog);
    return bytes ? bytes->acceptMode() : QFileDialog::AcceptOpen;
}

// The entries of the list of file types, as the user reads them.
QStringList fileTypeList(QWidget* dialog)
{
    QStringList entries;
    // The combo box is found by its object name, which the tests use for the toolkit's dialog and
    // for the one over bytes alike. A dialog without it gives an empty list.
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < types->count(); ++i)
            entries << types->itemText(i);
    return entries;
}

// The names the dialog lists in the folder it shows, sorted.
QStringList listedNames(QFileDialog* dialog)
{
    QStringList names;
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    // The placeholder keeps a missing view apart from an empty folder, which gives an empty list.
    if (!view || !view->model())
        return {QStringLiteral("<no list>")};
    // The model is a tree, so the rows are counted under the view's root index, which is the
    // folder on show. Reading through the view's own model gives the names left after filtering by
    // file type.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    // Plain code unit order, so capital Cyrillic letters come before small ones. Expected lists
    // must be sorted in the same way before they are compared.
    names.sort();
    return names;
}

// A step for the file dialog once it has read all `entries` entries of `folder` (or after
// five seconds): the names it lists go to *listed, then `act` looks at it or changes it
// and the dialog is closed the given way.
ModalScript::Step onListing(const QString& folder, int entries, QStringList* listed,
                            std::function<void(QFileDialog*)> act, Close close)
{
    // The step is copied when it is stored as a function, and a lambda that captures by value
    // cannot change its copies. Sharing the clock through a pointer lets repeated calls measure
    // from one start.
    auto clock = std::make_shared<QElapsedTimer>();
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return false;
        // The time runs from the first call that finds the dialog, not from the making of the
        // step, so slow work before the dialog opens does not use up the five seconds.
        if (!clock->isValid())
            clock->start();
        auto* files = dialog->findChild<QFileSystemModel*>();
        // The toolkit reads a folder in the background, so the list may still be incomplete when
        // the dialog appears. `entries` is the number of things on disk, not the number expected
        // after filtering: eight files and one folder make 9.
        const bool read = files && files->rowCount(files->index(folder)) == entries;
        // After the limit the step goes on with whatever is listed, so a count that is never
        // reached ends in a failed comparison of names and not in a hang.
        if (!read && clock->elapsed() < 5000)
            return false;
        *listed = listedNames(dialog);
        // Called without a null check, unlike in onFileDialog(), so a caller has to pass a
        // function.
        act(dialog);
        QMetaObject::invokeMethod(dialog, close == Close::Accept ? "accept" : "reject",
                                  Qt::QueuedConnection);
        return true;
    };
}

// The names cover the cases the filters must tell apart: capital and small first letters, a
// non-ASCII extension, parentheses, a space, and a name with no dot. The tests add one folder
// beside them and wait for size() + 1 entries, so a name added here also belongs in the expected
// lists it matches.
const QStringList kListedFiles {
    QStringLiteral("Документы"),   QStringLiteral("Отчёт май.txt"),
    QStringLiteral("Отчёт.doc"),   QStringLiteral("а.док"),
    QStringLiteral("журнал.log"),  QStringLiteral("отчётность.txt"),
    QStringLiteral("план(1).txt"), QStringLiteral("план.txt"),
};

// The placeholder differs from an empty string on purpose, because an empty name box is a valid
// result that newInstanceOpensInProgramFolderWithDefaultTitle() checks for.
QString nameBoxText(QWidget* dialog)
{
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return edit ? edit->text() : QStringLiteral("<no name box>");
}

// Types into the name box as a user would (selectFile leaves a focused box alone).
void typeName(QWidget* dialog, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A failed check returns from this helper alone. The test is marked as failed, but the step
    // goes on and closes the dialog, so the modal call still ends.
    QVERIFY(edit);
    edit->setText(text);
}

}  // namespace

// One QtDialogs serves all the tests, while each test makes its own Cdlg and so starts from unset
// properties. The tests also look at system.files directly, for the last error and for the number
// of item lists still alive after a folder was browsed.
class TestQtFileDialogs : public QObject {
    Q_OBJECT

    QtDialogs system;

private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }
    // Runs after each test function and each data row, also when one failed or was skipped, so a
    // row that switched to a single-byte locale does not affect the next.
    void cleanup() { std::setlocale(LC_ALL, "C.UTF-8"); }

    void saveDialogGetsTheRecordAndAnswers_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("folderName");
        QTest::newRow("UTF-8") << QByteArray("C.UTF-8") << QStringLiteral("Мои файлы с пробелами");
        // A name read alike in UTF-8 and the code set (the folder is made through the toolkit).
        QTest::newRow("CP1251") << QByteArray("ru_RU.CP1251") << QStringLiteral("My files");
    }

    // Sets the properties of a save dialog, accepts it unchanged, and checks both directions: what
    // the dialog displayed, and what the wrapper holds afterwards. The dialog may be of either
    // kind, depending on the locale, so it is read through the helpers that know both.
    void saveDialogGetsTheRecordAndAnswers()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QString, folderName);
        if (!std::setlocale(LC_ALL, locale.constData()))
            QSKIP("locale not generated on this machine");
        QTemporaryDir temp;
        const QString folder = temp.filePath(folderName);
        QVERIFY(QDir().mkpath(folder));
        QWidget owner;
        Cdlg dlg(system.system());
        // The owner travels as a number, and the dialog must come out with this very widget as its
        // parent. The widget need not be shown for that.
        dlg.sethOwner(WindowHandles::handleFor(&owner));
        dlg.setInitDir(folder);
        dlg.setFilter(kSaveFilter);
        dlg.setFilterIndex(2);
        dlg.setDialogTitle(QStringLiteral("Сохранить план"));
        // Given without an extension on purpose: the default one must be added to the answer,
        // "новый план" becoming "новый план.txt", although the selected type is "Все файлы".
        dlg.setFileName(QStringLiteral("новый план"));
        dlg.setDefaultExt(QStringLiteral("txt"));
        dlg.setCancelError(true);

        QString title, directory, name, selectedFilter;
        QStringList types;
        QWidget* parent = nullptr;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        // The step copies what it sees into locals and the comparisons come after ShowSave(). A
        // failed QCOMPARE inside the lambda would return from the lambda alone and let the test
        // continue.
        ModalScript script({onAnyFileDialog(
            [&](QDialog* d) {
                title = d->windowTitle();
                directory = shownFolder(d);
                name = nameBoxText(d);
                types = fileTypeList(d);
                // The list of types shows the descriptions, as the system's does.
                if (auto* typeBox = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                    selectedFilter = typeBox->currentText();
                parent = d->parentWidget();
                mode = acceptModeOf(d);
            },
            Close::Accept)});
        dlg.ShowSave();
        // Checked before finished() so that a dialog nobody closed in time is reported as a
        // timeout and not just as an unfinished script.
        QVERIFY(!script.timedOut());
        QVERIFY(script.finished());

        QCOMPARE(title, QStringLiteral("Сохранить план"));
        QCOMPARE(directory, QDir(folder).absolutePath());
        QCOMPARE(name, QStringLiteral("новый план"));
        QCOMPARE(types,
                 (QStringList {QStringLiteral("Текстовые файлы"), QStringLiteral("Все файлы")}));
        QCOMPARE(selectedFilter, QStringLiteral("Все файлы"));
        QCOMPARE(parent, &owner);
        QCOMPARE(mode, QFileDialog::AcceptSave);
        // The default extension was added to the typed name.
        QCOMPARE(dlg.FileName(), folder + QStringLiteral("/новый план.txt"));
        QCOMPARE(dlg.FileTitle(), QStringLiteral("новый план.txt"));
        QCOMPARE(dlg.InitDir(), folder);
        QCOMPARE(dlg.FilterIndex(), 2);
    }

    // With no folder set, the dialog starts in the program's own folder. The title is checked only
    // for not being empty, because its wording is not set by this test.
    void newInstanceOpensInProgramFolderWithDefaultTitle()
    {
        Cdlg dlg(system.system());
        dlg.setFilter(kSaveFilter);
        QString directory, title, name;
        ModalScript script({onFileDialog(
            [&](QFileDialog* d) {
                directory = d->directory().absolutePath();
                title = d->windowTitle();
                name = nameBoxText(d);
            },
            Close::Reject)});
        dlg.ShowSave();
        QVERIFY(script.finished());
        QCOMPARE(directory, QDir(QCoreApplication::applicationDirPath()).absolutePath());
        QVERIFY(!title.isEmpty());
        QCOMPARE(name, QString());
        QCOMPARE(dlg.FileName(), QString());  // cancelled without CancelError
    }

    // With CancelError set, a cancelled ShowSave() does not throw: it puts the text 999999999 into
    // FileName and leaves FileTitle alone. A cancelled ShowOpen() throws instead, as
    // openChosenAndCancelled() checks.
    void cancelledSaveGivesTheMarker()
    {
        Cdlg dlg(system.system());
        dlg.setCancelError(true);
        dlg.setFileTitle(QStringLiteral("kept.txt"));
        ModalScript script({onFileDialog(nullptr, Close::Reject)});
        dlg.ShowSave();
        QVERIFY(script.finished());
        QCOMPARE(dlg.FileName(), QStringLiteral("999999999"));
        QCOMPARE(dlg.FileTitle(), QStringLiteral("kept.txt"));

        // The marker is the next dialog's proposed name.
        QString name;
        ModalScript next(
            {onFileDialog([&](QFileDialog* d) { name = nameBoxText(d); }, Close::Reject)});
        dlg.ShowSave();
        QCOMPARE(name, QStringLiteral("999999999"));
    }

    // Uses one Cdlg twice: first a file is chosen, then the dialog is cancelled, to show that the
    // cancelled call leaves the earlier FileName in place.
    void openChosenAndCancelled()
    {
        QTemporaryDir temp;
        const QString file = temp.filePath(QStringLiteral("отчёт за май.txt"));
        QVERIFY(writeFile(file, "x"));
        Cdlg dlg(system.system());
        dlg.setInitDir(temp.path());
        dlg.setflags(0x1000 | 0x4);  // file must exist, no read-only box
        // Two patterns separated by a semicolon belong to one entry, so the list of types must
        // hold a single description.
        dlg.setFilter(QStringLiteral("Тексты|*.txt;*.log"));
        QStringList types;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        // Starts as true, the opposite of the expected result, so the check below cannot pass if
        // the step never looked at the dialog.
        bool readOnlyBox = true;
        ModalScript script({onFileDialog(
            [&](QFileDialog* d) {
                types = fileTypeList(d);
                mode = d->fileMode();
                readOnlyBox = d->findChild<QCheckBox*>(QStringLiteral("readOnly")) != nullptr;
                typeName(d, QStringLiteral("отчёт за май.txt"));
            },
            Close::Accept)});
        dlg.ShowOpen();
        QVERIFY(script.finished());
        QCOMPARE(types, QStringList {QStringLiteral("Тексты")});
        QCOMPARE(mode, QFileDialog::ExistingFile);
        QVERIFY(!readOnlyBox);
        QCOMPARE(dlg.FileName(), file);
        QCOMPARE(dlg.FileTitle(), QStringLiteral("отчёт за май.txt"));

        dlg.setCancelError(true);
        ModalScript cancel({onFileDialog(nullptr, Close::Reject)});
        // ShowOpen() reports the cancel by an exception. QFAIL stands right after the call, so it
        // is reached only when nothing was thrown.
        try {
            dlg.ShowOpen();
            QFAIL("no cancel error");
        } catch (const SysError& e) {
            QCOMPARE(e.number(), ErrorNumber::CancelError);
        }
        QCOMPARE(dlg.FileName(), file);
    }

    void overwritePromptOnlyWithItsBit_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::newRow("no bit") << qint32(0);
        QTest::newRow("overwrite prompt") << qint32(0x2);
    }

    // Runs the same save over an existing file with and without bit 0x2. With the bit the question
    // is answered No and the dialog cancelled; without it the file's path must come back with no
    // box shown.
    void overwritePromptOnlyWithItsBit()
    {
        QFETCH(qint32, flags);
        QTemporaryDir temp;
        const QString existing = temp.filePath(QStringLiteral("plan.txt"));
        QVERIFY(writeFile(existing, "x"));
        Cdlg dlg(system.system());
        dlg.setInitDir(temp.path());
        dlg.setflags(flags);
        dlg.setFileName(QStringLiteral("plan.txt"));
        QString question;
        QList<ModalScript::Step> steps {onFileDialog(nullptr, Close::Accept)};
        // The extra steps are added only when the question is expected. Without the bit no box
        // comes up, and steps waiting for one would leave the script unfinished.
        if (flags & 0x2) {
            // Refused once, the dialog stays; then the user gives up.
            steps << onMessageBox(&question, QMessageBox::No)
                  << onFileDialog(nullptr, Close::Reject);
        }
        ModalScript script(steps);
        dlg.ShowSave();
        QVERIFY(script.finished());
        QVERIFY(!script.timedOut());
        if (flags & 0x2) {
            QVERIFY2(question.contains(QStringLiteral("plan.txt")), qPrintable(question));
            // The proposed name is still there as it was set, without a folder. CancelError is off
            // in this test, so the cancel leaves no marker in its place.
            QCOMPARE(dlg.FileName(), QStringLiteral("plan.txt"));
        } else {
            // Looks through the windows the script met, to prove that no message box appeared at
            // all, and prints the list if one did.
            QVERIFY2(!script.seen.contains(QStringLiteral("QMessageBox")),
                     qPrintable(script.seen.join(u',')));
            QCOMPARE(dlg.FileName(), existing);
        }
    }

    void pathMustExist()
    {
        QTemporaryDir temp;
        Cdlg dlg(system.system());
        dlg.setInitDir(temp.path());
        dlg.setflags(0x800);
        QString warning;
        // Three steps are needed because the warning does not end the dialog: the typed path is
        // refused, the box is closed with Ok, and the file dialog, still open, has to be rejected.
        // FileName was never set and CancelError is off, so it stays empty.
        ModalScript script(
            {onFileDialog([](QFileDialog* d) { typeName(d, QStringLiteral("нет такой/plan.txt")); },
                          Close::Accept),
             onMessageBox(&warning, QMessageBox::Ok), onFileDialog(nullptr, Close::Reject)});
        dlg.ShowSave();
        QVERIFY(script.finished());
        QVERIFY(!warning.isEmpty());
        QCOMPARE(dlg.FileName(), QString());
    }

    // The user accepts a valid name, but the full path does not fit the buffer for the answer. The
    // wrapper then behaves as after a cancel: FileName gets the marker and FileTitle stays, while
    // lastError() tells the real reason.
    void answerTooLongForTheBuffer()
    {
        QTemporaryDir temp;
        // A single name of 240 characters is still short enough for common file systems, yet it
        // makes the path too long. With a temporary folder of 20 characters the answer has 20 + 1
        // + 240 + 9 = 270 characters, the 9 being "/plan.txt".
        const QString folder = temp.filePath(QString(240, u'd'));
        QVERIFY(QDir().mkpath(folder));
        Cdlg dlg(system.system());
        dlg.setInitDir(folder);
        dlg.setCancelError(true);
        dlg.setFileTitle(QStringLiteral("kept"));
        ModalScript script({onFileDialog(
            [](QFileDialog* d) { typeName(d, QStringLiteral("plan.txt")); }, Close::Accept)});
        dlg.ShowSave();
        QVERIFY(script.finished());
        // Guards the test itself: if the path were to fit, the checks after it would say nothing
        // about the full buffer.
        QVERIFY(folder.size() + 9 > 254);
        QCOMPARE(system.files.lastError(), QtFileDialogSystem::kBufferTooSmall);
        QCOMPARE(dlg.FileName(), QStringLiteral("999999999"));
        QCOMPARE(dlg.FileTitle(), QStringLiteral("kept"));
    }

    void multiSelectAndReadOnlyAnswersInTheRecord_data()
    {
        QTest::addColumn<quint32>("style");
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<QStringList>("answer");  // the entries after the folder
        // In the old style a name is quoted only when it contains a space, so в.txt stands bare
        // beside the other two.
        const QStringList quoted {QStringLiteral("\"а 1.txt\""), QStringLiteral("\"б 2.txt\""),
                                  QStringLiteral("в.txt")};
        QTest::newRow("explorer: NUL-separated")
            << quint32(0x80000) << QString()
            << QStringList {QStringLiteral("а 1.txt"), QStringLiteral("б 2.txt"),
                            QStringLiteral("в.txt")};
        QTest::newRow("old style: names with spaces in quotes")
            << quint32(0) << QString() << quoted;
        QTest::newRow("old style: a folder with spaces in quotes")
            << quint32(0) << QStringLiteral("мои файлы") << quoted;
    }

    // Calls getOpenFileName() on a record directly, without Cdlg, because the layout of the buffer
    // is what matters here. The expected bytes are built from the folder, the names and the
    // separator of the style in use.
    void multiSelectAndReadOnlyAnswersInTheRecord()
    {
        QFETCH(quint32, style);
        QFETCH(QString, subfolder);
        QFETCH(QStringList, answer);
        QTemporaryDir temp;
        const QString folder = subfolder.isEmpty() ? temp.path() : temp.filePath(subfolder);
        QVERIFY(makeFiles(
            folder,
            {QStringLiteral("а 1.txt"), QStringLiteral("б 2.txt"), QStringLiteral("в.txt")}));
        OpenFileNameRecord record;
        record.lStructSize = 76;
        // 0x200 allows several files and 0x1000 demands that they exist, which is why makeFiles()
        // has made them. Bit 0x4 is left out, so the dialog has the read-only box that the step
        // checks.
        record.Flags = 0x200 | style | 0x1000;
        record.lpstrInitialDir = NarrowText::encode(folder);
        // The answer is written into this array, so its length must agree with nMaxFile; the title
        // buffer below is set up in the same way.
        record.lpstrFile = QByteArray(255, '\0');
        record.nMaxFile = 255;
        record.lpstrFileTitle = QByteArray(255, '\0');
        record.nMaxFileTitle = 255;
        // The length is given because the text contains NULs, and a constructor without it would
        // stop after "All". The 7 bytes are three letters, a NUL, the star, and two NULs that end
        // the pattern and the list.
        record.lpstrFilter = QByteArray("All\0*\0\0", 7);
        ModalScript script({onFileDialog(
            [](QFileDialog* d) {
                if (auto* box = d->findChild<QCheckBox*>(QStringLiteral("readOnly")))
                    box->setChecked(true);
                // Several names go into the name box in quotes with spaces between them, which is
                // how the toolkit's dialog reads a multiple choice. Here в.txt is quoted as well,
                // though the old-style answer gives it bare.
                typeName(d, QStringLiteral("\"а 1.txt\" \"б 2.txt\" \"в.txt\""));
            },
            Close::Accept)});
        QCOMPARE(system.files.getOpenFileName(record), 1);
        QVERIFY(script.finished());
        const bool explorer = style & 0x80000;
        const QChar separator = explorer ? QChar(0) : QChar(u' ');
        const QString shownFolder = QDir(folder).absolutePath();
        // The folder gets quotes only in the old style and only when its path has a space, because
        // there a space also separates the entries. With NULs as separators no quotes are needed.
        const QString folderEntry =
            !explorer && shownFolder.contains(u' ') ? u'"' + shownFolder + u'"' : shownFolder;
        // An explorer answer reads folder, NUL, name, NUL, name, NUL, name and then two NULs, the
        // second ending the list. The old style is a single string with spaces between its parts,
        // so one NUL ends it.
        const QByteArray expected =
            NarrowText::encode(folderEntry + separator + answer.join(separator)) +
            QByteArray(explorer ? 2 : 1, '\0');
        QCOMPARE(record.lpstrFile.left(expected.size()), expected);
        // Offsets count bytes in the locale's encoding, not characters. For the folder /tmp/ab the
        // first name starts at 7 + 1 = 8, after the separator; in the old style that is the place
        // of the opening quote.
        QCOMPARE(record.nFileOffset, quint16(NarrowText::encode(folderEntry).size() + 1));
        // With several names there is no single extension to point to, so the field is 0.
        QCOMPARE(record.nFileExtension, quint16(0));
        QVERIFY(record.Flags & 0x1);  // the read-only box was checked
        QCOMPARE(record.nFilterIndex, 1u);
    }

    // Where the name and its extension start in the answer; a final dot is no extension.
    void nameAndExtensionOffsets_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("defaultExt");
        QTest::addColumn<QString>("chosen");  // the name in the answer
        QTest::addColumn<int>("extension");  // offset into the name; -1: 0 in the record
        QTest::addColumn<bool>("different");  // the extension differs from the default one
        // The extension is counted in characters from zero. In "план.txt" the dot is character 4,
        // so the extension starts at 5; in "а.б.txt" below, the last dot is character 3, which
        // gives 4.
        QTest::newRow("with extension") << "план.txt"
                                        << ""
                                        << "план.txt" << 5 << false;
        QTest::newRow("two dots: the last one") << "а.б.txt"
                                                << ""
                                                << "а.б.txt" << 4 << false;
        // Without a dot the offset is the length of the name, 4 for "план", which is where the
        // terminating NUL stands.
        QTest::newRow("no extension: at the NUL") << "план"
                                                  << ""
                                                  << "план" << 4 << false;
        QTest::newRow("final dot: 0") << "план."
                                      << ""
                                      << "план." << -1 << false;
        // The typed dot counts as the user's decision: "txt" is not added. The answer then has no
        // extension while a default one was given, so the two are reported as different.
        QTest::newRow("final dot keeps the default extension off") << "план."
                                                                   << "txt"
                                                                   << "план." << -1 << true;
        QTest::newRow("default extension added") << "план"
                                                 << "txt"
                                                 << "план.txt" << 5 << false;
        QTest::newRow("another extension") << "план.log"
                                           << "txt"
                                           << "план.log" << 5 << true;
    }

    // Fills a record by hand, saves under the typed name, and compares the two offsets and bit
    // 0x400. The table counts in characters and the record in bytes, so the expected values are
    // converted with the locale's encoding first.
    void nameAndExtensionOffsets()
    {
        QFETCH(QString, typed);
        QFETCH(QString, defaultExt);
        QFETCH(QString, chosen);
        QFETCH(int, extension);
        QFETCH(bool, different);
        QTemporaryDir temp;
        OpenFileNameRecord record;
        record.lStructSize = 76;
        record.lpstrInitialDir = NarrowText::encode(temp.path());
        record.lpstrDefExt = NarrowText::encode(defaultExt);
        record.lpstrFile = QByteArray(255, '\0');
        record.nMaxFile = 255;
        record.lpstrFileTitle = QByteArray(255, '\0');
        record.nMaxFileTitle = 255;
        ModalScript script(
            {onFileDialog([&](QFileDialog* d) { typeName(d, typed); }, Close::Accept)});
        QCOMPARE(system.files.getSaveFileName(record), 1);
        QVERIFY(script.finished());
        const QByteArray path =
            NarrowText::encode(QDir(temp.path()).absolutePath() + u'/' + chosen);
        // One byte more than the path is compared, so the answer must also end there with its NUL.
        QCOMPARE(record.lpstrFile.left(path.size() + 1), path + '\0');
        // With the folder /tmp/ab and "план.txt" in UTF-8, the path has 8 + 12 = 20 bytes and the
        // name 12, so the name starts at 8. "план." takes 9 bytes, which puts the extension at 17.
        const int nameAt = int(path.size() - NarrowText::encode(chosen).size());
        QCOMPARE(int(record.nFileOffset), nameAt);
        const int extensionAt =
            extension < 0 ? 0 : nameAt + int(NarrowText::encode(chosen.left(extension)).size());
        QCOMPARE(int(record.nFileExtension), extensionAt);
        QCOMPARE(bool(record.Flags & 0x400), different);
    }

    // The list of file types offers the descriptions as they stand, and each entry shows the
    // files its own patterns take, whatever letters or signs they hold; folders always show.
    void fileTypesPickTheFiles_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shownType");
        QTest::addColumn<QStringList>("shown");
        const QString folder = QStringLiteral("папка");
        QTest::newRow("non-ASCII extension; the description is no pattern")
            << "Документы|*.док" << 1 << "Документы" << QStringList {"а.док", folder};
        // Letter case is ignored, so the pattern takes both "Отчёт май.txt" and "отчётность.txt".
        // "Отчёт.doc" begins alike but has another extension and must stay out.
        QTest::newRow("non-ASCII name, letter case aside")
            << "Отчёты|Отчёт*.txt" << 1 << "Отчёты"
            << QStringList {"Отчёт май.txt", "отчётность.txt", folder};
        QTest::newRow("parentheses")
            << "Копии|*(1).txt" << 1 << "Копии" << QStringList {"план(1).txt", folder};
        // The parentheses in the description are plain text. If they were read as a pattern, the
        // entry would look for files matching "1" and not for *(1).txt.
        QTest::newRow("description with parentheses")
            << "Копии (1)|*(1).txt" << 1 << "Копии (1)" << QStringList {"план(1).txt", folder};
        // The index counts from one, so 2 picks the second pair. Its patterns are separated by a
        // semicolon and a space, and the space must not become part of *.док.
        QTest::newRow("several patterns, second entry")
            << "Тексты|*.txt|Журналы и документы|*.log; *.док" << 2 << "Журналы и документы"
            << QStringList {"а.док", "журнал.log", folder};
        QTest::newRow("upper-case pattern")
            << "Тексты|*.TXT" << 1 << "Тексты"
            << QStringList {"Отчёт май.txt", "отчётность.txt", "план(1).txt", "план.txt", folder};
        QTest::newRow("one character")
            << "Буква|?.док" << 1 << "Буква" << QStringList {"а.док", folder};
        // "Документы" has no dot and still belongs in the list, so *.* has to mean any name here
        // and not a name with a dot in it.
        QTest::newRow("*.* takes names without a dot")
            << "Все файлы|*.*" << 1 << "Все файлы"
            << QStringList {"Документы",      "Отчёт май.txt", "Отчёт.doc", "а.док", "журнал.log",
                            "отчётность.txt", "план(1).txt",   "план.txt",  folder};
        // The filter has two entries and the index is 7; the dialog falls back on the first one.
        QTest::newRow("index out of range: the first entry")
            << "Копии|*(1).txt|Все|*" << 7 << "Копии" << QStringList {"план(1).txt", folder};
    }

    // Makes the files and one folder, waits through onListing() until the dialog has read them,
    // and compares the names left by the filter. `shown` is sorted first, since the table gives it
    // in a readable order and listedNames() returns sorted names.
    void fileTypesPickTheFiles()
    {
        QFETCH(QString, filter);
        QFETCH(int, index);
        QFETCH(QStringList, shown);
        QTemporaryDir temp;
        QVERIFY(makeFiles(temp.path(), kListedFiles));
        QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("папка")));
        Cdlg dlg(system.system());
        dlg.setInitDir(temp.path());
        dlg.setFilter(filter);
        dlg.setFilterIndex(index);
        QStringList listed, types;
        QString current;
        ModalScript script({onListing(
            temp.path(), int(kListedFiles.size()) + 1, &listed,
            [&](QFileDialog* d) {
                types = fileTypeList(d);
                if (auto* list = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                    current = list->currentText();
            },
            Close::Reject)});
        dlg.ShowOpen();
        QVERIFY(script.finished());
        shown.sort();
        QCOMPARE(listed, shown);
        QTEST(current, "shownType");
        QStringList descriptions;
        const QStringList elements = filter.split(u'|');
        // Descriptions are the even elements: "Копии|*(1).txt|Все|*" gives "Копии" and "Все". The
        // condition i + 1 < size() passes over a last description that has no pattern.
        for (qsizetype i = 0; i + 1 < elements.size(); i += 2)
            descriptions << elements[i];
        QCOMPARE(types, descriptions);
    }

    // Opens with the first type, switches to the second while the dialog is up, and chooses a file
    // that only the second type lists. This checks the new listing, the path answered and the
    // index left in the record.
    void choosingAnotherFileType()
    {
        QTemporaryDir temp;
        QVERIFY(makeFiles(temp.path(), kListedFiles));
        QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("папка")));
        Cdlg dlg(system.system());
        dlg.setInitDir(temp.path());
        dlg.setFilter(QStringLiteral("Тексты|*.txt|Документы|*.док"));
        dlg.setFilterIndex(1);
        QStringList before, after;
        ModalScript script({onListing(
            temp.path(), int(kListedFiles.size()) + 1, &before,
            [&](QFileDialog* d) {
                auto* list = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                QVERIFY(list);
                // The combo box counts from zero and the record from one, so index 1 here is the
                // entry the record reports as 2.
                list->setCurrentIndex(1);
                // Read straight after the switch, without waiting: the folder's entries are
                // already loaded and only the filter over them changes.
                after = listedNames(d);
                typeName(d, QStringLiteral("а.док"));
            },
            Close::Accept)});
        dlg.ShowOpen();
        QVERIFY(script.finished());
        QCOMPARE(
            before,
            (QStringList {"Отчёт май.txt", "отчётность.txt", "папка", "план(1).txt", "план.txt"}));
        QCOMPARE(after, (QStringList {"а.док", "папка"}));
        QCOMPARE(dlg.FileName(), temp.filePath(QStringLiteral("а.док")));
        // The record carries the entry chosen last; the wrapper never reads it back.
        QCOMPARE(CdlgTestAccess::fileDialogRecord(dlg).nFilterIndex, 2u);
    }

    // Chooses a folder, then opens the browser again and cancels it. The prompt must appear both
    // as the window title and as a visible label, and no item list may be left alive after either
    // call.
    void folderBrowserChosenAndCancelled()
    {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("Каталог с файлами"));
        QVERIFY(QDir().mkpath(folder));
        QWidget owner;
        Cdlg dlg(system.system());
        dlg.sethOwner(WindowHandles::handleFor(&owner));
        dlg.setDialogPrompt(QStringLiteral("Каталог с исходными файлами"));
        QString title, shownPrompt;
        bool dirsOnly = false;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QWidget* parent = nullptr;
        ModalScript script({onFileDialog(
            [&](QFileDialog* d) {
                title = d->windowTitle();
                if (auto* label = d->findChild<QLabel*>(QStringLiteral("prompt"));
                    label && label->isVisible())
                    shownPrompt = label->text();
                dirsOnly = d->testOption(QFileDialog::ShowDirsOnly);
                mode = d->fileMode();
                parent = d->parentWidget();
                // Nothing is typed into the name box, so accepting answers the folder the dialog
                // is in.
                d->setDirectory(folder);
            },
            Close::Accept)});
        dlg.ShowFolder();
        QVERIFY(script.finished());
        QCOMPARE(title, QStringLiteral("Каталог с исходными файлами"));
        QCOMPARE(shownPrompt, QStringLiteral("Каталог с исходными файлами"));
        QVERIFY(dirsOnly);
        QCOMPARE(mode, QFileDialog::Directory);
        QCOMPARE(parent, &owner);
        QCOMPARE(dlg.InitDir(), folder);
        QCOMPARE(system.files.liveItemLists(), 0);

        // The next chooser opens where the last choice was made.
        QString startedIn;
        ModalScript cancel({onFileDialog(
            [&](QFileDialog* d) {
                startedIn = d->directory().absolutePath();
                // Moves away before the cancel, so the later check of InitDir proves that a
                // cancelled browser does not pass on the folder it had reached.
                d->setDirectory(temp.path());
            },
            Close::Reject)});
        dlg.ShowFolder();
        QVERIFY(cancel.finished());
        QCOMPARE(startedIn, folder);
        QCOMPARE(dlg.InitDir(), folder);
        QCOMPARE(system.files.liveItemLists(), 0);
    }

    // Tries to leave the root in two ways, with the parent button and by setting a folder above
    // it, and then chooses a folder inside. The first two must lead back to the root and the last
    // must be answered.
    void folderBrowserStaysUnderItsRoot()
    {
        QTemporaryDir temp;
        const QString root = temp.filePath(QStringLiteral("корень"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/внутри")));
        Cdlg dlg(system.system());
        QString start, afterUp;
        bool stillOpen = false;
        QString bounced;
        ModalScript script({onFileDialog(
            [&](QFileDialog* d) {
                start = d->directory().absolutePath();
                if (auto* up = d->findChild<QToolButton*>(QStringLiteral("toParentButton")))
                    up->click();
                afterUp = d->directory().absolutePath();
                // A folder above the root, reached some other way, is not taken.
                d->setDirectory(temp.path());
                // The cast is needed because accept() is protected in QFileDialog and public in
                // QDialog; the call is virtual, so the dialog's own version still runs. It is made
                // directly and not queued, since the next lines look at its effect.
                static_cast<QDialog*>(d)->accept();
                stillOpen = d->isVisible();
                bounced = d->directory().absolutePath();
                d->setDirectory(root + QStringLiteral("/внутри"));
            },
            Close::Accept)});
        dlg.ShowFolder(root);
        QVERIFY(script.finished());
        QCOMPARE(start, root);
        QCOMPARE(afterUp, root);
        QVERIFY(stillOpen);
        QCOMPARE(bounced, root);
        QCOMPARE(dlg.InitDir(), root + QStringLiteral("/внутри"));
    }

    // The chosen folder reaches the wrapper exactly, or not at all: never as a folder of
    // another name (a look-alike name). A name is read in the locale's code set, whatever the
    // toolkit shows.
    void folderBrowserNeverAnswersAnotherFolder_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QList<QByteArray>>("folders");  // names on disk, as bytes
        QTest::addColumn<QString>("picked");  // as the toolkit shows it; empty: the first folder
        QTest::addColumn<QByteArray>("answer");  // the name InitDir gets, as bytes; empty: none
        QTest::addColumn<QString>("answerText");  // ... and as text
        QTest::newRow("look-alike names")
            << QByteArray("C.UTF-8") << QList<QByteArray> {"x\xFF", "x\xEF\xBF\xBD"}
            << QStringLiteral("x\uFFFD") << QByteArray() << QString();
        // Here one folder alone reads as the picked name, the one with a real U+FFFD. The invalid
        // byte belongs to a folder that starts with another letter, so the pick is clear and must
        // be answered.
        QTest::newRow("a replacement character of its own")
            << QByteArray("C.UTF-8") << QList<QByteArray> {"x\xEF\xBF\xBD", "y\xFF"}
            << QStringLiteral("x\uFFFD") << QByteArray("x\xEF\xBF\xBD")
            << QStringLiteral("x\uFFFD");
    }
    // Makes the folders by their bytes, picks one by the text the toolkit shows, and checks that
    // InitDir either leads back to exactly the expected bytes or keeps its old value after a
    // message.
    void folderBrowserNeverAnswersAnotherFolder()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QList<QByteArray>, folders);
        QFETCH(QString, picked);
        QFETCH(QByteArray, answer);
        QFETCH(QString, answerText);
        if (!std::setlocale(LC_ALL, locale.constData()))
            QSKIP("the locale is not generated on this machine");
        ByteNamedTempDir temp;
        // Made with the system call because these names must reach the disk as given; a path
        // passed through QString could not carry a byte that is invalid in the locale.
        for (const QByteArray& name : folders)
            QCOMPARE(::mkdir(temp.bytes(name).constData(), 0755), 0);
        Cdlg dlg(system.system());
        // A value no row can produce, so that finding it afterwards proves the browser left
        // InitDir alone.
        dlg.setInitDir(QStringLiteral("/kept"));
        QString message;
        // The folder is selected in its parent, as a click on it does.
        QList<ModalScript::Step> steps {onFileDialog(
            [&](QFileDialog* d) {
                d->setDirectory(temp.path());
                typeName(d, picked.isEmpty() ? QFile::decodeName(folders.first()) : picked);
            },
            Close::Accept)};
        // The message is expected only when there is no answer. Without this step the box would
        // stay open; with it in the other rows the script would never finish.
        if (answer.isEmpty())
            steps << onMessageBox(&message, QMessageBox::Ok);
        ModalScript script(steps);
        dlg.ShowFolder();
        QVERIFY(script.finished());
        QCOMPARE(dlg.InitDir(),
                 answer.isEmpty() ? QStringLiteral("/kept") : temp.filePath(answerText));
        QCOMPARE(message.isEmpty(), !answer.isEmpty());
        // Comparing text is not enough, since different names on disk can look the same. Encoding
        // InitDir again must give the very bytes of the folder that was made.
        if (!answer.isEmpty())
            QCOMPARE(PathBytes::encode(dlg.InitDir()),
                     std::optional<QByteArray>(temp.bytes(answer)));
        QCOMPARE(system.files.liveItemLists(), 0);
    }

    // In a single-byte locale the browser lists every name in the locale's code set, takes a
    // name typed as it reads, and answers the entry's bytes; a top folder so named is its root.
    void singleByteFolderBrowser_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<QList<QByteArray>>("made");  // under the temporary folder, as bytes;
                                                      // a name ending in '/' is a folder
        QTest::addColumn<QByteArray>("top");  // TopFolder; empty: none, the browser is sent
                                              // to the temporary folder
        QTest::addColumn<QStringList>("listed");  // where the browser starts
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("answer");  // as bytes, under the temporary folder
        QTest::addColumn<QString>("answerText");
        // A folder stands before the things inside it, because the test creates the entries in
        // this order and mkdir() makes one level at a time.
        const QList<QByteArray> made {"\xCF\xE0\xEF\xEA\xE0/", "\xD0\x9F\xD0\xB0/",
                                      "\xCF\xE0\xEF\xEA\xE0/\xE2\xED\xF3\xF2\xF0\xE8/",
                                      "\xCF\xE0\xEF\xEA\xE0/\xEF\xEB\xE0\xED.txt"};
        // The second folder's four bytes as the single-byte code set reads them, one character for
        // each byte: D0 is U+0420, 9F is U+045F, D0 again, and B0 is U+00B0.
        const QString utf8Read = QStringLiteral("\u0420\u045F\u0420\u00B0");
        QTest::newRow("single-byte name")
            << 0 << made << QByteArray() << QStringList {QStringLiteral("Папка"), utf8Read}
            << QStringLiteral("Папка") << QByteArray("\xCF\xE0\xEF\xEA\xE0")
            << QStringLiteral("Папка");
        QTest::newRow("UTF-8 name read in the code set")
            << 0 << made << QByteArray() << QStringList {QStringLiteral("Папка"), utf8Read}
            << utf8Read << QByteArray("\xD0\x9F\xD0\xB0") << utf8Read;
        QTest::newRow("top folder, a folder in it")
            << 0 << made << QByteArray("\xCF\xE0\xEF\xEA\xE0")
            << QStringList {QStringLiteral("внутри")} << QStringLiteral("внутри")
            << QByteArray("\xCF\xE0\xEF\xEA\xE0/\xE2\xED\xF3\xF2\xF0\xE8")
            << QStringLiteral("Папка/внутри");
        // Bit 0x4000 adds files to the list, so "план.txt" now appears beside the folder and can
        // be chosen. In the row before this one, with the same top folder and no bits, it is not
        // listed.
        QTest::newRow("top folder, files included, a file in it")
            << 0x4000 << made << QByteArray("\xCF\xE0\xEF\xEA\xE0")
            << QStringList {QStringLiteral("внутри"), QStringLiteral("план.txt")}
            << QStringLiteral("план.txt") << QByteArray("\xCF\xE0\xEF\xEA\xE0/\xEF\xEB\xE0\xED.txt")
            << QStringLiteral("Папка/план.txt");
        // With 0x4001 the file is still listed but must not be choosable. The empty answer makes
        // the test expect a disabled button and an unchanged InitDir.
        QTest::newRow("files included, folders only: a file refused")
            << 0x4001 << made << QByteArray("\xCF\xE0\xEF\xEA\xE0")
            << QStringList {QStringLiteral("внутри"), QStringLiteral("план.txt")}
            << QStringLiteral("план.txt") << QByteArray() << QString();
    }
    // Drives the browser over bytes: it reads the list, types a name, and presses the choose
    // button if the name enabled it. The result is checked as text and as bytes on disk.
    void singleByteFolderBrowser()
    {
        QFETCH(qint32, flags);
        QFETCH(QList<QByteArray>, made);
        QFETCH(QByteArray, top);
        QFETCH(QStringList, listed);
        QFETCH(QString, typed);
        QFETCH(QByteArray, answer);
        QFETCH(QString, answerText);
        // Set before anything that depends on the encoding: the names on disk, the wrapper's texts
        // and the kind of browser that opens.
        LocaleScope locale("ru_RU.CP1251");
        if (!locale.ok())
            QSKIP("the locale is not generated on this machine");
        ByteNamedTempDir temp;
        for (const QByteArray& name : made) {
            // A trailing slash marks a folder in the table and is cut off before the name is made;
            // other names become files.
            if (name.endsWith('/'))
                QCOMPARE(::mkdir(temp.bytes(name.chopped(1)).constData(), 0755), 0);
            else
                QVERIFY(writeFileBytes(temp.bytes(name), "x"));
        }
        Cdlg dlg(system.system());
        dlg.setflags(flags);
        dlg.setInitDir(QStringLiteral("/kept"));
        QStringList shown;
        bool choosable = false;
        // Written out because onFileDialog() waits for a QFileDialog, and in this locale the
        // window is a ByteFolderBrowser.
        ModalScript script({[&](QWidget* w) {
            auto* d = qobject_cast<ByteFolderBrowser*>(w);
            if (!d)
                return false;
            // Must come before the list is read: without a top folder the browser starts elsewhere
            // and would list other entries.
            if (top.isEmpty())
                d->setFolder(temp.path());
            auto* entries = d->findChild<QListWidget*>(QStringLiteral("listView"));
            for (int i = 0; entries && i < entries->count(); ++i)
                shown << entries->item(i)->text();
            shown.sort();
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            auto* choose = d->findChild<QPushButton*>(QStringLiteral("choose"));
            // Stored before the click, which closes the browser. The button's state is the
            // browser's verdict on the typed name, and a refused name leaves rejecting as the way
            // out.
            choosable = choose->isEnabled();
            if (choosable)
                choose->click();
            else
                d->reject();
            return true;
        }});
        if (top.isEmpty())
            dlg.ShowFolder();
        else
            dlg.ShowFolder(PathBytes::decode(temp.bytes(top)));
        QVERIFY(script.finished());
        listed.sort();
        QCOMPARE(shown, listed);
        QCOMPARE(choosable, !answer.isEmpty());
        if (answer.isEmpty()) {
            QCOMPARE(dlg.InitDir(), QStringLiteral("/kept"));
        } else {
            QCOMPARE(dlg.InitDir(), temp.filePath(answerText));
            QCOMPARE(PathBytes::encode(dlg.InitDir()),
                     std::optional<QByteArray>(temp.bytes(answer)));
        }
        QCOMPARE(system.files.liveItemLists(), 0);
    }

    // In a single-byte locale the open and save dialogs open in a folder named in the code
    // set, list its entries as they read in it, and answer the chosen file's bytes.
    void singleByteFileDialogs_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("answer");  // the file's name, as bytes
        QTest::addColumn<QString>("answerText");
        // This file exists on disk, so its bytes were written by the test; in the next row the
        // name is new, and the dialog itself must encode "новый" and add ".txt".
        QTest::newRow("open a file on disk")
            << false << QStringLiteral("план.txt") << QByteArray("\xEF\xEB\xE0\xED.txt")
            << QStringLiteral("план.txt");
        QTest::newRow("save under a new name, the default extension added")
            << true << QStringLiteral("новый") << QByteArray("\xED\xEE\xE2\xFB\xE9.txt")
            << QStringLiteral("новый.txt");
    }
    // Opens or saves in a folder whose name is not valid UTF-8, in a single-byte locale. The
    // folder on show, the list and the answer must read as Russian text, while the answer still
    // encodes to the bytes on disk.
    void singleByteFileDialogs()
    {
        QFETCH(bool, save);
        QFETCH(QString, typed);
        QFETCH(QByteArray, answer);
        QFETCH(QString, answerText);
        LocaleScope locale("ru_RU.CP1251");
        if (!locale.ok())
            QSKIP("the locale is not generated on this machine");
        ByteNamedTempDir temp;
        const QByteArray folder = temp.bytes("\xCF\xE0\xEF\xEA\xE0");
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        QCOMPARE(::mkdir((folder + "/\xE2\xED\xF3\xF2\xF0\xE8").constData(), 0755), 0);
        QVERIFY(writeFileBytes(folder + "/\xEF\xEB\xE0\xED.txt", "x"));
        // Present to be left out: the filter's first entry takes *.txt, so this file must be
        // missing from the list, while the folder inside stays.
        QVERIFY(writeFileBytes(folder + "/\xEE\xF2\xF7\xB8\xF2.doc", "x"));
        const QString folderText = temp.filePath(QStringLiteral("Папка"));
        Cdlg dlg(system.system());
        dlg.setInitDir(folderText);
        dlg.setFilter(kSaveFilter);
        dlg.setFilterIndex(1);
        dlg.setDefaultExt(QStringLiteral("txt"));
        QString shown;
        QStringList listed;
        ModalScript script({onAnyFileDialog(
            [&](QDialog* d) {
                shown = shownFolder(d);
                // Looks for a QListWidget, which the dialog over bytes uses. The toolkit's own
                // list is of another class, so `listed` would stay empty and the comparison below
                // would fail if the wrong dialog opened.
                if (auto* entries = d->findChild<QListWidget*>(QStringLiteral("listView")))
                    for (int i = 0; i < entries->count(); ++i)
                        listed << entries->item(i)->text();
                listed.sort();
                typeName(d, typed);
            },
            Close::Accept)});
        if (save)
            dlg.ShowSave();
        else
            dlg.ShowOpen();
        QVERIFY(script.finished());
        QCOMPARE(shown, folderText);
        QCOMPARE(listed, (QStringList {QStringLiteral("внутри"), QStringLiteral("план.txt")}));
        QCOMPARE(dlg.FileName(), folderText + u'/' + answerText);
        QCOMPARE(dlg.FileTitle(), answerText);
        QCOMPARE(PathBytes::encode(dlg.FileName()),
                 std::optional<QByteArray>(folder + '/' + answer));
    }

    // A name typed in the save dialog is the entry on disk the toolkit shows so, and a new
    // name is made in the locale's code set, or refused when the code set cannot hold it.
    void saveDialogAnswersTheNameOnDisk_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QByteArray>("onDisk");  // a file there, as bytes; empty: none
        QTest::addColumn<QString>("typed");  // empty: the name on disk as the toolkit shows it
        QTest::addColumn<QByteArray>("answer");  // the file's name, as bytes; empty: refused
        QTest::addColumn<QString>("answerText");
        // The toolkit shows the byte FF as U+FFFD, which cannot be turned back into it. The answer
        // therefore carries U+DCFF in that place, and PathBytes::encode() must give FF for it
        // again.
        QTest::newRow("not UTF-8") << QByteArray("C.UTF-8") << QByteArray("plan\xFF.txt")
                                   << QStringLiteral("plan\uFFFD.txt") << QByteArray("plan\xFF.txt")
                                   << "plan" + QString(QChar(char16_t(0xDCFF))) + ".txt";
        QTest::newRow("single-byte name on disk")
            << QByteArray("ru_RU.CP1251") << QByteArray("\xEF\xEB\xE0\xED.txt")
            << QStringLiteral("план.txt") << QByteArray("\xEF\xEB\xE0\xED.txt")
            << QStringLiteral("план.txt");
        QTest::newRow("new name in a single-byte locale")
            << QByteArray("ru_RU.CP1251") << QByteArray() << QStringLiteral("план.txt")
            << QByteArray("\xEF\xEB\xE0\xED.txt") << QStringLiteral("план.txt");
        // The name as it reads in the code set.
        QTest::newRow("UTF-8 name on disk in a single-byte locale")
            << QByteArray("ru_RU.CP1251") << QByteArray("\xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD.txt")
            << QStringLiteral("\u0420\u0457\u0420\u00BB\u0420\u00B0\u0420\u0405.txt")
            << QByteArray("\xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD.txt")
            << QStringLiteral("\u0420\u0457\u0420\u00BB\u0420\u00B0\u0420\u0405.txt");
        // The code set has no é, so the name cannot be written in this locale. It must be refused
        // with a message, not saved under a similar name.
        QTest::newRow("letter missing from the code set")
            << QByteArray("ru_RU.CP1251") << QByteArray() << QStringLiteral("café.txt")
            << QByteArray() << QString();
    }
    // Types a name into the save dialog and compares the answer as text and as bytes. For a
    // refused name the message must appear and FileName must keep the value it had before.
    void saveDialogAnswersTheNameOnDisk()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, onDisk);
        QFETCH(QString, typed);
        QFETCH(QByteArray, answer);
        QFETCH(QString, answerText);
        if (!std::setlocale(LC_ALL, locale.constData()))
            QSKIP("the locale is not generated on this machine");
        ByteNamedTempDir temp;
        if (!onDisk.isEmpty())
            QVERIFY(writeFileBytes(temp.bytes(onDisk), {}));
        Cdlg dlg(system.system());
        dlg.setInitDir(temp.path());
        // Gives the dialog a proposed name that the step types over. In the refused case it shows
        // that FileName was not changed.
        dlg.setFileName(QStringLiteral("kept.txt"));
        QString message;
        // A name on disk typed as the toolkit shows it.
        const QString shown = typed.isEmpty() ? QFile::decodeName(onDisk) : typed;
        QList<ModalScript::Step> steps {
            onAnyFileDialog([&](QDialog* d) { typeName(d, shown); }, Close::Accept)};
        if (answer.isEmpty())
            steps << onMessageBox(&message, QMessageBox::Ok);
        ModalScript script(steps);
        dlg.ShowSave();
        QVERIFY(script.finished());
        QCOMPARE(message.isEmpty(), !answer.isEmpty());
        if (answer.isEmpty()) {
            QCOMPARE(dlg.FileName(), QStringLiteral("kept.txt"));
            return;
        }
        QCOMPARE(dlg.FileTitle(), answerText);
        QCOMPARE(dlg.FileName(), temp.filePath(answerText));
        QCOMPARE(PathBytes::encode(dlg.FileName()), std::optional<QByteArray>(temp.bytes(answer)));
    }

    // With the record's help bit, the dialog has a Help button; it shows the dialog's help and
    // leaves the dialog open.
    void helpButton_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<qint32>("flags");
        QTest::newRow("open, help") << false << qint32(0x10);
        QTest::newRow("save, help") << true << qint32(0x10);
        QTest::newRow("open, no help") << false << qint32(0);
        QTest::newRow("save, no help") << true << qint32(0);
    }
    // Presses the Help button if there is one and then rejects the dialog. An empty `help` means
    // no button was found, which must be the case exactly when bit 0x10 is missing.
    void helpButton()
    {
        QFETCH(bool, save);
        QFETCH(qint32, flags);
        Cdlg dlg(system.system());
        dlg.setflags(flags);
        std::optional<QString> help;
        bool stillOpen = false;
        ModalScript script({onFileDialog(
            [&](QFileDialog* d) {
                help = pressHelp(d);
                // Read right after the press and before the step rejects the dialog, so it tells
                // whether the help itself closed it.
                stillOpen = d->isVisible();
            },
            Close::Reject)});
        save ? dlg.ShowSave() : dlg.ShowOpen();
        QVERIFY(script.finished());
        QCOMPARE(help.has_value(), bool(flags & 0x10));
        if (help) {
            QCOMPARE(*help, save ? HelpButton::fileSaveHelp() : HelpButton::fileOpenHelp());
            QVERIFY(stillOpen);
        }
    }

    void folderBrowserBits_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<bool>("pickFile");
        QTest::addColumn<bool>("answered");
        QTest::newRow("include files: a file can be chosen") << qint32(0x4000) << true << true;
        QTest::newRow("include files, folders only: a file is refused")
            << qint32(0x4001) << true << false;
        // The same flags property means different things to different dialogs: 0x1000 asks an open
        // dialog for an existing file, but here it asks for computers. Accepting closes the
        // browser, yet there is no path to answer, so InitDir keeps its value.
        QTest::newRow("computers: no file-system path") << qint32(0x1000) << false << false;
    }

    // Accepts the browser with or without a file typed, and tells apart three outcomes: the file
    // is answered, the file is refused and the browser stays open, or the browser closes without
    // an answer.
    void folderBrowserBits()
    {
        QFETCH(qint32, flags);
        QFETCH(bool, pickFile);
        QFETCH(bool, answered);
        QTemporaryDir temp;
        const QString file = temp.filePath(QStringLiteral("файл.txt"));
        QVERIFY(writeFile(file, "x"));
        Cdlg dlg(system.system());
        dlg.setflags(flags);
        dlg.setInitDir(QStringLiteral("/kept"));
        bool dirsOnly = true;
        bool refused = false;
        ModalScript::Step step = [&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d)
                return false;
            dirsOnly = d->testOption(QFileDialog::ShowDirsOnly);
            d->setDirectory(temp.path());
            if (pickFile)
                typeName(d, file);
            // Called directly, not queued, so that the next check already sees whether the browser
            // closed. The cast reaches the public accept() of QDialog.
            static_cast<QDialog*>(d)->accept();
            // A refused pick leaves the dialog open; the user then cancels.
            refused = d->isVisible();
            if (refused)
                d->reject();
            return true;
        };
        ModalScript script({step});
        dlg.ShowFolder();
        QVERIFY(script.finished());
        // Only the row with 0x4001 is refused. The 0x1000 row is not answered either, but there no
        // file was typed and the browser did close.
        QCOMPARE(refused, pickFile && !answered);
        QCOMPARE(dirsOnly, !(flags & 0x4000));
        QCOMPARE(dlg.InitDir(), answered ? file : QStringLiteral("/kept"));
        QCOMPARE(system.files.liveItemLists(), 0);
    }

    void windowHandles()
    {
        // Made with new so that it can be deleted in the middle of the test; its handle must then
        // resolve to null and not to a dangling pointer.
        auto* window = new QWidget;
        const qint32 handle = WindowHandles::handleFor(window);
        QVERIFY(handle != 0);
        // Asking twice for the same window must give the same number, and another living window
        // must get a different one, or an owner could be mistaken for another.
        QCOMPARE(WindowHandles::handleFor(window), handle);
        QCOMPARE(WindowHandles::resolve(handle), window);
        QWidget other;
        QVERIFY(WindowHandles::handleFor(&other) != handle);
        delete window;
        QCOMPARE(WindowHandles::resolve(handle), nullptr);
        // Zero stands for no window in both directions: it resolves to null, and null gives 0.
        // That is why a real window's handle may not be 0.
        QCOMPARE(WindowHandles::resolve(0), nullptr);
        QCOMPARE(WindowHandles::handleFor(nullptr), 0);
    }
};

QTEST_MAIN(TestQtFileDialogs)
#include "test_qt_file_dialogs.moc"
