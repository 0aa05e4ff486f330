/*
 * Saves plans through a fake file dialog and reads the result back as bytes. A plan is either put
 * into the lists by setPlan or built by real picks and Create. Each row must come out as source,
 * arrow, destination and CR LF in UTF-8, in the order of the lists, while the window itself stays
 * unchanged.
 */
#include "example_plan.h"
#include "file_helpers.h"
#include "locale_scope.h"
#include "main_fixture.h"

#include "desktop/window_handles.h"
#include "dialogs/cdlg.h"
#include "platform/narrow_text.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include <clocale>

namespace {

using FileAnswer = FakeFileDialogSystem::FileAnswer;

// The window with a plan put straight into its lists and Save enabled.
struct SaveFixture : MainFixture {
    // Skips the picks and Create, so it has to put the three commands into the state a built plan
    // leaves: Save and Start on, Create off. Rows are appended, so call it once on a new fixture.
    void setPlan(const QStringList& sources, const QStringList& destinations)
    {
        for (const QString& row : sources)
            ui.Bat1->append(row);
        for (const QString& row : destinations)
            ui.Bat2->append(row);
        ui.Command3->setEnabled(true);
        ui.Command4->setEnabled(true);
        ui.Command6->setEnabled(false);
    }
    // Save, answering the dialog with `answer`.
    void save(const FileAnswer& answer)
    {
        // The answer must be waiting before the click, because the dialog asks for it while the
        // click is handled.
        dialogs.files.fileAnswers.append(answer);
        QTest::mouseClick(ui.Command3, Qt::LeftButton);
    }
};

}  // namespace

class TestMainSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // On Unix the QApplication constructor takes the locale from the environment, so this one
        // is set after it; QTEST_MAIN has built the application by now.
        std::setlocale(LC_ALL, "C.UTF-8");
        QApplication::setApplicationName(QStringLiteral("Tallowick"));
    }

    // Save, whatever comes of it, leaves the plan and the commands as they were.
    void windowUnchanged_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("messages");
        QTest::newRow("written") << "plan.txt" << 0;
        QTest::newRow("cancelled") << "" << 0;
        QTest::newRow("write failed") << "sub" << 1;
    }
    void windowUnchanged()
    {
        QFETCH(QString, answer);
        QFETCH(int, messages);
        QTemporaryDir dir;
        // The "write failed" row answers with this folder's path. A folder cannot be opened as a
        // file for writing, which gives the one message expected.
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        SaveFixture f;
        f.setPlan(kExampleSources, kExampleDestinations);
        // An empty answer in the table stands for a cancelled dialog.
        f.save(answer.isEmpty() ? FileAnswer::cancelled()
                                : FileAnswer::chosen(dir.filePath(answer)));
        QCOMPARE(f.dialogs.files.fileCalls.size(), 1);
        QCOMPARE(f.messages.shown.size(), messages);
        QCOMPARE(f.commands(), kPlanBuilt);
        QCOMPARE(f.ui.Bat1->count(), 2);
        QCOMPARE(f.ui.Bat2->count(), 2);
        if (answer == "plan.txt")
            QCOMPARE(readFile(dir.filePath(answer)), kExampleBytes);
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
        // Built from the rows on show, since neither the search order nor the numbering is fixed
        // by the test.
        for (int i = 0; i < 3; ++i)
            expected += (f.ui.Bat1->row(i) + " -> " + f.ui.Bat2->row(i) + "\r\n").toUtf8();
        QCOMPARE(readFile(first), expected);

        // Owner and initial folder come from the pickers; the next dialog proposes the last path.
        const OpenFileNameRecord& record = f.dialogs.files.fileCalls[0].record;
        QCOMPARE(record.hwndOwner, WindowHandles::handleFor(&f.main));
        QCOMPARE(NarrowText::decodeUpToNul(record.lpstrInitialDir), dir.filePath("out"));
        QCOMPARE(NarrowText::decodeUpToNul(record.lpstrFile), QString());
        // record refers to an element of fileCalls, which this save adds to, so it is not read
        // after this point.
        f.save(FileAnswer::chosen(dir.filePath("second.txt")));
        QCOMPARE(NarrowText::decodeUpToNul(f.dialogs.files.fileCalls[1].record.lpstrFile), first);
        // Two saves of one plan give the same file.
        QCOMPARE(readFile(dir.filePath("second.txt")), expected);
        QCOMPARE(f.commands(), kPlanBuilt);
    }

    // The extension box is a single line: of a pasted text only its first line goes in,
    // without control characters, so neither the new names nor the key hold one.
    void pastedExtension_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("at");  // where it is pasted; -1: over the whole text
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF") << QStringLiteral("png\r\nexe") << -1 << QStringLiteral("png");
        QTest::newRow("LF") << QStringLiteral("png\nexe\n") << -1 << QStringLiteral("png");
        QTest::newRow("tab") << QStringLiteral("p\tng") << -1 << QStringLiteral("png");
        QTest::newRow("tabs, then empty lines")
            << QStringLiteral("\tpng\t\r\n\r\n") << -1 << QStringLiteral("png");
        // Only x, the first line, is pasted after the j: jpg becomes jxpg and y is dropped.
        QTest::newRow("into the text: what follows stays")
            << QStringLiteral("x\r\ny") << 1 << QStringLiteral("jxpg");
        // The first line is empty, so exe is not reached.
        QTest::newRow("a line break first: nothing goes in")
            << QStringLiteral("\nexe") << 3 << QStringLiteral("jpg");
        // Control characters below the space, the delete character and U+0085 are all dropped.
        // Neither n nor g is a hex digit, so both hex escapes end after two digits.
        QTest::newRow("other control characters")
            << QStringLiteral("p\x01n\x7fg\u0085") << -1 << QStringLiteral("png");
    }
    void pastedExtension()
    {
        QFETCH(QString, pasted);
        QFETCH(int, at);
        QFETCH(QString, text);
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {QStringLiteral("in/a"), QStringLiteral("in/b")}));
        SaveFixture f;
        f.pickSource(dir.filePath(QStringLiteral("in")));
        f.pickDestination(dir.filePath(QStringLiteral("out")));
        QLineEdit* box = f.ui.Text1;
        box->setFocus();
        if (at < 0)
            box->selectAll();
        else
            box->setCursorPosition(at);
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), text);
        // The cursor stands after the pasted part. The 3 is the length of jpg: with at 1 and the
        // result jxpg that is 1 + 4 - 3 = 2.
        QCOMPARE(box->cursorPosition(), at < 0 ? int(text.size()) : at + int(text.size()) - 3);
        // One undo gives back the text before the paste.
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("jpg"));
        QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(box->text(), text);

        f.create();
        QCOMPARE(f.ui.Bat2->count(), 2);
        for (const QString& row : f.rows(f.ui.Bat2))
            QVERIFY2(row.endsWith(u'.' + text), qPrintable(row));
        const QString key = dir.filePath(QStringLiteral("key.txt"));
        f.save(FileAnswer::chosen(key));
        const QByteArray bytes = readFile(key);
        QCOMPARE(bytes.count("\r\n"), 2);
        QCOMPARE(bytes.split('\n').size(), 3);  // two lines and nothing after the last
        // With the CR LF pairs gone, a lone CR or LF counts as a control character below.
        const QByteArray lines = QByteArray(bytes).replace("\r\n", "");
        // char may be signed; without the cast the UTF-8 bytes from 0x80 up would be negative and
        // fail the range check.
        for (char c : lines)
            QVERIFY2(uchar(c) >= 0x20 && c != 0x7f, bytes.constData());
    }

    void emptyPlanGivesEmptyFile()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/.hidden"}));
        SaveFixture f;
        f.pickSource(dir.filePath("in"));
        f.pickDestination(dir.filePath("out"));
        f.create();
        // A folder with only a hidden file lists no rows, yet Create still counts as done and Save
        // is enabled.
        QCOMPARE(f.commands(), kPlanBuilt);
        const QString path = dir.filePath("empty.txt");
        QVERIFY(makeFiles(dir.path(), {"empty.txt"}));  // an existing file is emptied
        f.save(FileAnswer::chosen(path));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(readFile(path), QByteArray());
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
        // A single file is numbered 0000. The Cyrillic folder, file name and extension must all
        // arrive as UTF-8 bytes.
        QCOMPARE(readFile(path),
                 (dir.filePath(QStringLiteral("Исходные/файл.txt")) + " -> " +
                  dir.filePath(QStringLiteral("Готово/0000.фото")) + "\r\n")
                     .toUtf8());
    }
};

QTEST_MAIN(TestMainSave)
#include "test_main_save.moc"
