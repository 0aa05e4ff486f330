/*
 * Runs SourceListCommand on a folder and checks the rows it appends, the busy pointer around the
 * work and the messages shown. Fixture joins the command to a list in memory and to fakes, so a
 * test can list a real temporary folder or script a failing search. Its list() passes a callback
 * that counts its calls and samples the pointer. The limit test builds its own command, because it
 * needs a file system whose search yields ManyNames.
 */
#include "fake_busy_pointer.h"
#include "fake_message_boxes.h"
#include "faulty_file_system.h"
#include "file_helpers.h"
#include "fixed_list_metrics.h"
#include "string_plan_list.h"

#include "job/job_texts.h"
#include "job/list_extent.h"
#include "job/source_list_command.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A folder search that yields `count` made-up names.
class ManyNames : public DirSearch {
public:
    explicit ManyNames(int count) : m_left(count) {}
    std::optional<QString> next() override
    {
        if (m_left == 0)
            return std::nullopt;
        // Counts down before naming, so a count of 3 yields f2, f1, f0 and then nothing.
        --m_left;
        return QStringLiteral("f%1").arg(m_left);
    }

private:
    int m_left;
};

// The listing into a list in memory, over the real file system.
struct Fixture {
    FaultyFileSystem fs;
    FakeMessageBoxes messages;
    FakeBusyPointer pointer;
    FixedListMetrics metrics;
    StringPlanList bat1;
    // Must stay below the members it is built from, since members are initialised in the order
    // they are declared.
    SourceListCommand command {bat1, fs, messages, pointer};
    int listed = 0;
    bool busyWhenListed = false;

    bool list(const QString& folder)
    {
        return command.run(folder, metrics, [this] {
            ++listed;
            // Sampled inside the callback, because by the time run() returns the pointer has been
            // set back.
            busyWhenListed = pointer.busy;
        });
    }
};

}  // namespace

class TestSourceListCommand : public QObject {
    Q_OBJECT

private slots:
    void listsOrdinaryFilesUnderThePointer()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/one.txt", "in/.hidden", "in/sub/inner.txt"}));
        const QString folder = dir.filePath("in");
        Fixture f;
        f.bat1.append(QStringLiteral("earlier row"));
        QVERIFY(f.list(folder));
        // The earlier row stays first; the hidden file and the one in the subfolder are left out.
        QCOMPARE(f.bat1.rows(), (QStringList {"earlier row", folder + "/one.txt"}));
        QCOMPARE(f.fs.searches, QStringList {folder + "/*.*"});
        QCOMPARE(f.pointer.changes, (QList<bool> {true, false}));
        QCOMPARE(f.listed, 1);
        QVERIFY(f.busyWhenListed);
        QCOMPARE(f.bat1.horizontalExtent(), listExtentPixels(f.bat1, f.metrics));
        QVERIFY(f.messages.shown.isEmpty());
    }

    void failedSearchChangesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/a"}));
        Fixture f;
        // The folder exists and holds a file, so the failure can come only from this setting.
        f.fs.searchFailure = ErrorNumber::PermissionDenied;
        QVERIFY(!f.list(dir.filePath("in")));
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(
            f.messages.shown[0].text.contains(SysError::describe(ErrorNumber::PermissionDenied)));
        QVERIFY(f.messages.shown[0].text.contains(dir.filePath("in")));
        QCOMPARE(f.bat1.count(), 0);
        QCOMPARE(f.bat1.horizontalExtent(), -1);
        QCOMPARE(f.listed, 0);
        // The pointer is restored on the failure path too.
        QCOMPARE(f.pointer.changes, (QList<bool> {true, false}));
    }

    void stopsAtItsLimit()
    {
        struct Many : FaultyFileSystem {
            std::unique_ptr<DirSearch> search(const QString&, unsigned) override
            {
                // A new search for each pick, so the second starts again at f19999 and its
                // repeated names still take up rows.
                return std::make_unique<ManyNames>(20000);
            }
        };
        FakeMessageBoxes messages;
        FakeBusyPointer pointer;
        FixedListMetrics metrics;
        StringPlanList bat1;
        Many fs;
        SourceListCommand command(bat1, fs, messages, pointer);
        // Starts true so that the check below fails if the warning never appears.
        bool busyAtWarning = true;
        messages.onShow = [&](const FakeMessageBoxes::Shown&) { busyAtWarning = pointer.busy; };
        for (int pick = 0; pick < 2; ++pick)
            QVERIFY(command.run(QStringLiteral("/big"), metrics, [] {}));
        QCOMPARE(bat1.count(), SourceListCommand::MaxRows);
        // The second pick had room for 12,767 of its names: f19999 down to f7233.
        QCOMPARE(bat1.row(SourceListCommand::MaxRows - 1), QStringLiteral("/big/f7233"));
        // The first pick's 20,000 rows fit without a message; only the second warns.
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].icon, MessageIcon::Warning);
        QCOMPARE(messages.shown[0].text, JobText::ListFull);
        QVERIFY(!busyAtWarning);
        // A full list takes no more rows, and says so again.
        QVERIFY(command.run(QStringLiteral("/big"), metrics, [] {}));
        QCOMPARE(bat1.count(), SourceListCommand::MaxRows);
        QCOMPARE(messages.shown.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSourceListCommand)
#include "test_source_list_command.moc"
