/*
 * Runs CreateCommand on in-memory lists and real temporary folders, and checks which inputs are
 * refused with a message, which fail without one and which give a plan. A command test builds a
 * new Fixture, changes its texts or lists, then calls run() once; the command reads the texts
 * through the window's callbacks, so those edits count. The results are read from the returned
 * outcome, the destination list and the fakes, which record messages, created folders and the
 * pointer state. The last test calls FolderExists directly on the plain file system.
 */
#include "fake_busy_pointer.h"
#include "fake_event_pump.h"
#include "fake_message_boxes.h"
#include "faulty_file_system.h"
#include "file_helpers.h"
#include "fixed_list_metrics.h"
#include "string_plan_list.h"

#include "job/create_command.h"
#include "job/folder_rules.h"
#include "job/job_texts.h"
#include "platform/clock_random_source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The Create command over in-memory lists and the real file system.
struct Fixture {
    // The rows name files that no test creates: a plan is built from the row texts.
    Fixture()
    {
        for (int i = 0; i < 3; ++i)
            bat1.append(QStringLiteral("/in/f%1").arg(i));
        // A leftover row tells an emptied list from one never touched: a refused run must leave 0
        // rows, not 1.
        bat2.append(QStringLiteral("stale row"));
    }
    StringPlanList bat1, bat2;
    // folCon starts empty, which the command refuses with NoFolder, so a test that wants a plan
    // must set it first.
    QString folIs = QStringLiteral("/in"), folCon, text1 = QStringLiteral("jpg");
    ClockRandomSource random;
    FakeEventPump events;
    FakeBusyPointer pointer;
    FixedListMetrics metrics;
    FaultyFileSystem fs;
    FakeMessageBoxes messages;
    // The callbacks capture this and read the fields when called, so a test may assign them after
    // construction. A copied Fixture would still read the original's fields.
    PlanWindow window {bat1, bat2, [this] { return folIs; }, [this] { return folCon; },
                       [this] { return text1; }};
    // Declared last because it is given the window and services above: members are built in
    // declaration order and destroyed in reverse, so those outlive it.
    CreateCommand command {window, fs, messages, {random, events, pointer, metrics}};
};

}  // namespace

class TestCreateCommand : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the order of the checks as well as the messages: unusable folders first, then
    // equal folders, then a missing extension. Rows with two faults show which message wins.
    void refusals_data()
    {
        QTest::addColumn<QString>("folIs");
        QTest::addColumn<QString>("folCon");
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("message");
        const QString src = JobText::SourcePlaceholder, dst = JobText::DestinationPlaceholder;
        QTest::newRow("both placeholders") << src << dst << "jpg" << JobText::NoFolder;
        QTest::newRow("source placeholder") << src << "/out"
                                            << "jpg" << JobText::NoFolder;
        QTest::newRow("destination placeholder") << "/in" << dst << "jpg" << JobText::NoFolder;
        QTest::newRow("empty destination") << "/in"
                                           << ""
                                           << "jpg" << JobText::NoFolder;
        QTest::newRow("empty source") << ""
                                      << "/out"
                                      << "jpg" << JobText::NoFolder;
        QTest::newRow("folder before extension") << ""
                                                 << "/out"
                                                 << "" << JobText::NoFolder;
        QTest::newRow("equal") << "/same"
                               << "/same"
                               << "jpg" << JobText::SameFolders;
        QTest::newRow("equal before extension") << "/same"
                                                << "/same"
                                                << "" << JobText::SameFolders;
        QTest::newRow("no extension") << "/in"
                                      << "/out"
                                      << "" << JobText::NoExtension;
        // The placeholder is compared whole and untrimmed: with one space added it passes as a
        // folder, so the empty extension is what gets refused.
        QTest::newRow("placeholder with a space is a folder text")
            << "/in" << (dst + " ") << "" << JobText::NoExtension;
    }
    void refusals()
    {
        QFETCH(QString, folIs);
        QFETCH(QString, folCon);
        QFETCH(QString, text1);
        QFETCH(QString, message);
        Fixture f;
        f.folIs = folIs;
        f.folCon = folCon;
        f.text1 = text1;
        const CreateCommand::Outcome outcome = f.command.run();
        QVERIFY(!outcome.planBuilt);
        QCOMPARE(f.bat2.count(), 0);  // emptied all the same
        // The size is checked before element 0 is read; a mismatch ends the test here.
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].text, message);
        QCOMPARE(f.messages.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(f.messages.shown[0].title, QStringLiteral("Bag!!!"));
        // A refusal comes before any folder is made, so "/out" is not created at the root of the
        // disk.
        QVERIFY(f.fs.created.isEmpty());
    }

    // Equality of the folders is judged by their texts: "in/" names the very folder "in", yet it
    // is accepted.
    void differencesInCaseOrSeparatorPass_data()
    {
        QTest::addColumn<QString>("folCon");
        QTest::newRow("case") << "IN";
        QTest::newRow("trailing separator") << "in/";
    }
    void differencesInCaseOrSeparatorPass()
    {
        QFETCH(QString, folCon);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("in"));
        Fixture f;
        f.folIs = dir.filePath("in");
        f.folCon = dir.filePath(folCon);
        QVERIFY(f.command.run().planBuilt);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.bat2.count(), 3);
    }

    void missingDestinationIsCreated()
    {
        QTemporaryDir dir;
        Fixture f;
        f.folCon = dir.filePath("Новая папка");
        const CreateCommand::Outcome outcome = f.command.run();
        QVERIFY(outcome.planBuilt);
        QVERIFY(QFileInfo(f.folCon).isDir());
        QCOMPARE(outcome.bat1ToolTip, QStringLiteral("Всего элементов - 3"));
        QCOMPARE(outcome.bat2ToolTip, QStringLiteral("Всего элементов - 3"));
        // The list began with one stale row, so 3 rather than 4 shows it was cleared before
        // filling.
        QCOMPARE(f.bat2.count(), 3);
        // The number in the row is random, so only its start can be compared.
        QVERIFY(f.bat2.row(0).startsWith(f.folCon + "/"));
        QVERIFY(f.messages.shown.isEmpty());
    }

    void existingDestinationOrFileIsLeftAlone_data()
    {
        QTest::addColumn<bool>("asFile");
        QTest::newRow("folder") << false;
        QTest::newRow("ordinary file counts as existing") << true;
    }
    // The check asks only whether the name is taken. A file called "out" passes it, so nothing is
    // created and the rows lie below a file's path.
    void existingDestinationOrFileIsLeftAlone()
    {
        QFETCH(bool, asFile);
        QTemporaryDir dir;
        Fixture f;
        f.folCon = dir.filePath("out");
        if (asFile)
            QVERIFY(writeFile(f.folCon, {}));
        else
            QVERIFY(QDir(dir.path()).mkdir("out"));
        QVERIFY(f.command.run().planBuilt);
        QVERIFY(f.fs.created.isEmpty());
        QCOMPARE(QFileInfo(f.folCon).isFile(), asFile);
    }

    // The search does not report the hidden folder, so the command tries to create it. That fails
    // because the name is taken, and this failure is shown, unlike those in silentFailures.
    void hiddenDestinationGivesFileAlreadyExists()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(".out"));
        Fixture f;
        f.folCon = dir.filePath(".out");
        QVERIFY(!f.command.run().planBuilt);
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].text, QStringLiteral("File already exists"));
        QCOMPARE(f.messages.shown[0].icon, MessageIcon::None);
        QVERIFY(f.messages.shown[0].title.isEmpty());  // the program's name
        QCOMPARE(f.bat2.count(), 0);
    }

    void silentFailures_data()
    {
        QTest::addColumn<QString>("folCon");
        QTest::addColumn<int>("searchFailure");
        // Only the last level of the path is created, so with "no" absent, making "no/such" fails.
        QTest::newRow("missing parent") << "no/such" << 0;
        // 300 characters exceed the 255-byte limit on a name that is usual on POSIX file systems.
        QTest::newRow("name too long") << QString(300, u'n') << 0;
        QTest::newRow("search refused") << "out" << int(ErrorNumber::PermissionDenied);
    }
    void silentFailures()
    {
        QFETCH(QString, folCon);
        QFETCH(int, searchFailure);
        QTemporaryDir dir;
        Fixture f;
        f.folCon = dir.filePath(folCon);
        // Zero means nothing is injected and the fake keeps its default.
        if (searchFailure)
            f.fs.searchFailure = searchFailure;
        QVERIFY(!f.command.run().planBuilt);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.bat2.count(), 0);
        QVERIFY(!f.pointer.busy);
    }

    // An empty source list is no error: the folder is still made and the stale row still removed.
    void emptySourceListGivesEmptyPlan()
    {
        QTemporaryDir dir;
        Fixture f;
        f.bat1.clear();
        f.folCon = dir.filePath("out");
        const CreateCommand::Outcome outcome = f.command.run();
        QVERIFY(outcome.planBuilt);
        QVERIFY(QFileInfo(f.folCon).isDir());
        QCOMPARE(outcome.bat1ToolTip, QStringLiteral("Всего элементов - 0"));
        QCOMPARE(outcome.bat2ToolTip, QStringLiteral("Всего элементов - 0"));
    }

    // 10001 rows need the numbers 0 to 10000, and 10000 does not fit a row's four digits. It is
    // drawn at a random point, so only bounds on the rows already added can be checked; they stay
    // in the list.
    void moreThanTenThousandRowsFailSilently()
    {
        QTemporaryDir dir;
        Fixture f;
        f.bat1.clear();
        for (int i = 0; i < 10001; ++i)
            f.bat1.append(QString::number(i));
        // The folder exists already, so the failure comes from filling the list, not from creating
        // a folder.
        f.folCon = dir.path();
        QVERIFY(!f.command.run().planBuilt);
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(f.bat2.count() > 0 && f.bat2.count() < 10001);
        QVERIFY(!f.pointer.busy);
    }

    // Odd texts give a plan or a silent failure, never a crash, and nothing is made
    // outside the folder under test.
    void oddTexts_data()
    {
        QTest::addColumn<QString>("folCon");
        QTest::addColumn<QString>("text1");
        QTest::addColumn<bool>("built");
        QTest::newRow("spaces and cyrillic") << "Новая папка  "
                                             << "jpg" << true;
        QTest::newRow("newline") << "a\nb"
                                 << "jpg" << true;
        // The star matches the folder "existing", so the search succeeds, and the rows keep the
        // star as typed.
        QTest::newRow("wildcards") << "*"
                                   << "jpg" << true;
        // Nothing in "work" matches this pattern, so a folder with the question mark in its name
        // is made.
        QTest::newRow("question mark folder") << "x?"
                                              << "jpg" << true;
        QTest::newRow("very long") << QString(5000, u'd') << "jpg" << false;
        // A C path string ends at the NUL, so passing this on would name the folder "a"; a failure
        // is expected instead.
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) << "jpg" << false;
        // The extension is only joined to the row text, as in "0000.../../x"; it leads to no
        // folder being made.
        QTest::newRow("separator in extension") << "out"
                                                << "../../x" << true;
        // A lone surrogate stands for no bytes: no folder of another name is made instead.
        QTest::newRow("invalid utf-16") << QString(QChar(0xD800)) << "jpg" << false;
    }
    void oddTexts()
    {
        QFETCH(QString, folCon);
        QFETCH(QString, text1);
        QFETCH(bool, built);
        QTemporaryDir parent;
        // The level "work" leaves room to catch a stray folder: one made a level up would appear
        // beside it in the parent's listing.
        QVERIFY(QDir(parent.path()).mkdir("work"));
        QVERIFY(QDir(parent.path()).mkdir("work/existing"));
        Fixture f;
        f.folCon = parent.filePath("work/" + folCon);
        f.text1 = text1;
        QCOMPARE(f.command.run().planBuilt, built);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(
            QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList {"work"});
        if (built)
            QVERIFY(f.bat2.row(0).startsWith(f.folCon + "/"));
    }

    void folderExistsRoots()
    {
        PosixFileSystem fs;
        // A root has no last name to look for in a parent folder, so both spellings are tried.
        QVERIFY(FolderExists(fs, "/"));
        QVERIFY(FolderExists(fs, "//"));
        QTemporaryDir dir;
        QVERIFY(FolderExists(fs, dir.path() + "/"));
        QVERIFY(!FolderExists(fs, dir.filePath("none")));
        // Wildcards take part in the search.
        QVERIFY(QDir(dir.path()).mkdir("abc"));
        QVERIFY(FolderExists(fs, dir.filePath("a*")));
        QVERIFY(!FolderExists(fs, dir.filePath("b*")));
    }
};

// A QCoreApplication is enough, since the messages, pointer and text metrics are fakes.
QTEST_GUILESS_MAIN(TestCreateCommand)
#include "test_create_command.moc"
