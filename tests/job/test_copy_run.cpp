#include "fake_busy_pointer.h"
#include "fake_event_pump.h"
#include "fake_message_boxes.h"
#include "fault_shim.h"
#include "faulty_file_system.h"
#include "file_helpers.h"
#include "fixed_list_metrics.h"
#include "other_user.h"
#include "program_log.h"
#include "rank_correlation.h"
#include "recording_progress.h"
#include "string_plan_list.h"

#include "job/copy_pipeline.h"
#include "job/copy_run.h"
#include "job/source_list_command.h"
#include "platform/file_system.h"
#include "platform/sys_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace {

const QString kHint = QStringLiteral("tip:Кликните на надписи для закрытия окна");

QByteArray contentFor(int i, int size = 1000)
{
    QByteArray data(size, '\0');
    for (int k = 0; k < size; ++k)
        data[k] = static_cast<char>((i * 31 + k * 7) & 0xff);
    return data;
}

// A plan over real folders: n source files in src/, destinations in folCon, numbered
// backwards so the order of the two lists differs. The rows are copied in a random order
// unless the test sets one.
struct Job {
    QTemporaryDir tmp;
    StringPlanList bat1, bat2;
    QString folCon;
    PlanWindow window {bat1, bat2, [] { return QStringLiteral("src"); }, [this] { return folCon; },
                       [] { return QStringLiteral("jpg"); }};
    FaultyFileSystem fs;
    FakeMessageBoxes boxes;
    RecordingProgress pr;
    std::optional<std::vector<int>> order;
    CopyRun copyRun {window, fs, boxes, nullptr,
                     [this](int n) { return order ? *order : CopyRun::randomOrder(n); }};

    Job() { folCon = tmp.filePath(QStringLiteral("dst")); }

    QString src(int i) const { return tmp.filePath(QStringLiteral("src/f%1.bin").arg(i)); }

    // False when a source file cannot be made (the test checks it and stops).
    [[nodiscard]] bool makePlan(int n, int size = 1000)
    {
        QDir(tmp.path()).mkpath(QStringLiteral("src"));
        QDir().mkpath(folCon);
        for (int i = 0; i < n; ++i) {
            if (!writeFile(src(i), contentFor(i, size)))
                return false;
            bat1.append(src(i));
            bat2.append(folCon + u'/' +
                        QStringLiteral("%1.jpg").arg(n - 1 - i, 4, 10, QChar(u'0')));
        }
        return true;
    }

    int run()
    {
        return copyRun.run(pr, [this] {
            pr.ops.append(QStringLiteral("hide"));
            if (pr.failing == QLatin1String("hide") && pr.raise)
                pr.raise();
        });
    }

    // Every row whose destination exists holds exactly its source.
    int countCopiedExactly() const
    {
        int copied = 0;
        for (int i = 0; i < bat1.count(); ++i) {
            if (i >= bat2.count() || !QFileInfo::exists(bat2.row(i)))
                continue;
            if (readFile(bat2.row(i)) != readFile(bat1.row(i)))
                return -1;
            ++copied;
        }
        return copied;
    }
};

// What the copying threads and the progress window did, in the order they did it.
class Timeline {
public:
    void add(const QString& event)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_events.append(event);
    }
    QStringList events()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }

private:
    std::mutex m_lock;
    QStringList m_events;
};

// The progress window's texts, put on the timeline as they are set.
class TimelineProgress : public RecordingProgress {
public:
    explicit TimelineProgress(Timeline& timeline) : m_timeline(timeline) {}
    void setText(const QString& text) override
    {
        m_timeline.add(QStringLiteral("text ") + text);
        RecordingProgress::setText(text);
    }

private:
    Timeline& m_timeline;
};

// Lets one copy wait until `count` others have begun, for at most a few seconds.
class Gate {
public:
    void arrived()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        ++m_arrived;
        m_changed.notify_all();
    }
    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_arrived >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_arrived = 0;
};

// Copies nothing: rows named "<k>" succeed unless k is a multiple of 7, and each copy notes
// how far ahead of the rows taken it was started.
class CountingDestination : public DestinationFolder {
public:
    std::atomic<int> taken {0};
    std::atomic<int> furthestAhead {0};
    std::atomic<int> copies {0};

    bool copyInto(const QString&, const QString& name) noexcept override
    {
        const int row = name.toInt();
        const int ahead = row - taken.load();
        int seen = furthestAhead.load();
        while (ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead)) {}
        ++copies;
        return row % 7 != 0;
    }
};

// Copies nothing: notes the names it is asked for, in the order the copies are made.
class RecordingFileSystem : public FaultyFileSystem {
public:
    bool ahead = true;  // whether the run may copy ahead on other threads

    std::unique_ptr<DestinationFolder> openDestination(const QString&) override
    {
        return std::make_unique<Folder>(*this);
    }
    QStringList made()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_made;
    }

private:
    class Folder : public DestinationFolder {
    public:
        explicit Folder(RecordingFileSystem& fs) : m_fs(fs) {}
        bool copyInto(const QString&, const QString& name) noexcept override
        {
            const std::lock_guard<std::mutex> lock(m_fs.m_lock);
            m_fs.m_made.append(name);
            return true;
        }
        bool copiesAhead() const noexcept override { return m_fs.ahead; }

    private:
        RecordingFileSystem& m_fs;
    };

    std::mutex m_lock;
    QStringList m_made;
};

// A plan list whose row `failing` cannot be read: error 58.
class RowFails : public StringPlanList {
public:
    int failing = -1;
    QString row(int index) const override
    {
        if (index == failing)
            throw SysError(ErrorNumber::FileAlreadyExists);
        return StringPlanList::row(index);
    }
};

// A tmpfs mounted on an existing folder for the life of the object; skips the test without
// root or where none can be mounted.
struct TmpfsMount {
    QByteArray path;
    bool mounted = false;
    TmpfsMount(const QString& folder, const char* options) : path(QFile::encodeName(folder))
    {
        mounted = ::geteuid() == 0 && ::mount("tmpfs", path.constData(), "tmpfs", 0, options) == 0;
    }
    ~TmpfsMount()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
};

}  // namespace

class TestCopyRun : public QObject {
    Q_OBJECT

private slots:
    void progressText_data();
    void progressText();
    void insideFolder_data();
    void insideFolder();

    void copiesEveryRowInTheDrawnOrder();
    void emptyPlan();
    void existingFileLeftAndCounted();
    void secondRunCountsEveryRowAndStartsAtZero();
    void sourceGoneOrNotAFile_data();
    void sourceGoneOrNotAFile();
    void destinationFolderCreatedAgain();
    void destinationIsAnOrdinaryFile();
    void destinationCannotBeCreated();
    void hiddenDestinationShowsAlreadyExists();
    void folderTestFailureCreatesFolder_data();
    void folderTestFailureCreatesFolder();
    void shortDestinationListCountsMissingRows();
    void destinationOutsideFolderNeverWritten();
    void failingProgressStepIsSkipped_data();
    void failingProgressStepIsSkipped();
    void fullFileSystemPartWay();
    void copiesOnDiskBeforeTheMark();
    void lostWriteFailsEveryRow();
    void interruptedCallsFailNoRow_data();
    void interruptedCallsFailNoRow();
    void fallbacksLoggedOnce_data();
    void fallbacksLoggedOnce();
    void otherUsersFilesAsRoot();
    void linksAsTheListingFoundThem();
    void destinationSwappedForLinkMidRun();
    void pipelineInOrderWithinItsWindow_data();
    void pipelineInOrderWithinItsWindow();
    void rowsThatMeetWait_data();
    void rowsThatMeetWait();
    void leadsIntoFolder_data();
    void leadsIntoFolder();
    void linkToAnEarlierCopy_data();
    void linkToAnEarlierCopy();
    void slowFailingRowKeepsLaterRowsBack();
    void eventsHandledWhileWaitingForARow_data();
    void eventsHandledWhileWaitingForARow();
    void repeatedNamesAsOneAfterTheOther();
    void randomOrderIsUniform();
    void copyOrderTellsNothingOfTheRows_data();
    void copyOrderTellsNothingOfTheRows();
    void textsCountInCopyOrder_data();
    void textsCountInCopyOrder();
};

void TestCopyRun::progressText_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("failures");
    QTest::addColumn<QString>("text");
    QTest::newRow("5 of 5") << 5 << 5 << 0 << QStringLiteral("Выполнено 5 из 5\r\nОшибок - 0");
    QTest::newRow("3 of 10") << 3 << 10 << 1 << QStringLiteral("Выполнено 3 из 10\r\nОшибок - 1");
    QTest::newRow("large") << 10000 << 32767 << 12345
                           << QStringLiteral("Выполнено 10000 из 32767\r\nОшибок - 12345");
}

void TestCopyRun::progressText()
{
    QFETCH(int, done);
    QFETCH(int, count);
    QFETCH(int, failures);
    QFETCH(QString, text);
    QCOMPARE(CopyRun::progressText(done, count, failures), text);
}

void TestCopyRun::insideFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("inside");
    QTest::newRow("plain") << "/d"
                           << "/d/0001.jpg" << true;
    QTest::newRow("trailing separator") << "/d/"
                                        << "/d//0001.jpg" << true;
    QTest::newRow("root") << "/"
                          << "//0001.jpg" << true;
    QTest::newRow("dots in name") << "/d"
                                  << "/d/0001..." << true;
    QTest::newRow("separator in extension") << "/d"
                                            << "/d/0001.a/b" << false;
    QTest::newRow("climbs out") << "/d"
                                << "/d/0001./../../etc/x" << false;
    QTest::newRow("dot dot") << "/d"
                             << "/d/.." << false;
    QTest::newRow("dot") << "/d"
                         << "/d/." << false;
    QTest::newRow("no name") << "/d"
                             << "/d/" << false;
    QTest::newRow("folder itself") << "/d"
                                   << "/d" << false;
    QTest::newRow("longer folder name") << "/d"
                                        << "/d2/0001.jpg" << false;
    QTest::newRow("other folder") << "/d"
                                  << "/e/0001.jpg" << false;
    QTest::newRow("case differs") << "/D"
                                  << "/d/0001.jpg" << false;
}

void TestCopyRun::insideFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, target);
    QFETCH(bool, inside);
    QCOMPARE(CopyRun::insideFolder(folder, target), inside);
}

void TestCopyRun::copiesEveryRowInTheDrawnOrder()
{
    Job job;
    QVERIFY(job.makePlan(5));
    job.order = std::vector<int> {3, 0, 4, 1, 2};
    const QStringList bat1 = job.bat1.rows(), bat2 = job.bat2.rows();
    // Some time between the copies, more than a tick of the file system's clock.
    job.fs.beforeCopy = [&](const QString&, const QString&) {
        job.pr.ops.append("copy");
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    };
    const QDateTime old = QDateTime::currentDateTime().addYears(-3);
    for (const QString& source : bat1) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // The file system's clock may lag the wall clock by a tick.
    const qint64 started = QDateTime::currentSecsSinceEpoch() - 1;

    QCOMPARE(job.run(), 0);

    QCOMPARE(job.countCopiedExactly(), 5);
    // The copies have the time of the run, one for all, which tells nothing of their sources
    // nor of the order they were made in.
    struct stat first {};
    QCOMPARE(::stat(QFile::encodeName(bat2.first()).constData(), &first), 0);
    QVERIFY(first.st_mtim.tv_sec >= started);
    for (const QString& copy : bat2) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &st), 0);
        QCOMPARE(st.st_mtim.tv_sec, first.st_mtim.tv_sec);
        QCOMPARE(st.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    }
    QCOMPARE(job.pr.ops,
             QStringList({"show", "hide", "copy", "text", "repaint", "copy", "text", "repaint",
                          "copy", "text", "repaint", "copy", "text", "repaint", "copy", "text",
                          "repaint", "tag:13", kHint}));
    QCOMPARE(job.pr.texts.first(), QStringLiteral("Выполнено 1 из 5\r\nОшибок - 0"));
    QCOMPARE(job.pr.texts.last(), QStringLiteral("Выполнено 5 из 5\r\nОшибок - 0"));
    QStringList expected;
    for (const int i : *job.order)
        expected << bat1[i] + " => " + bat2[i];
    QCOMPARE(job.fs.copies, expected);
    QCOMPARE(job.bat1.rows(), bat1);
    QCOMPARE(job.bat2.rows(), bat2);
    QVERIFY(job.fs.created.isEmpty());
    QVERIFY(job.boxes.shown.isEmpty());
}

void TestCopyRun::emptyPlan()
{
    Job job;
    QDir().mkpath(job.folCon);
    QCOMPARE(job.run(), 0);
    QCOMPARE(job.pr.ops, QStringList({"show", "hide", "tag:13", kHint}));
    QVERIFY(job.fs.copies.isEmpty());
}

void TestCopyRun::existingFileLeftAndCounted()
{
    Job job;
    QVERIFY(job.makePlan(3));
    const QString taken = job.bat2.row(1);
    QVERIFY(writeFile(taken, "already here"));
    QVERIFY(QFile::setPermissions(taken, QFile::ReadOwner | QFile::WriteOwner));
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile f(taken);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }

    job.order = std::vector<int> {0, 2, 1};

    QCOMPARE(job.run(), 1);

    QCOMPARE(readFile(taken), QByteArray("already here"));
    QCOMPARE(QFileInfo(taken).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    QCOMPARE(readFile(job.bat2.row(0)), readFile(job.bat1.row(0)));
    QCOMPARE(readFile(job.bat2.row(2)), readFile(job.bat1.row(2)));
    QCOMPARE(job.pr.texts,
             QStringList({"Выполнено 1 из 3\r\nОшибок - 0", "Выполнено 2 из 3\r\nОшибок - 0",
                          "Выполнено 3 из 3\r\nОшибок - 1"}));
    QVERIFY(job.boxes.shown.isEmpty());
}

void TestCopyRun::secondRunCountsEveryRowAndStartsAtZero()
{
    Job job;
    QVERIFY(job.makePlan(4));
    QCOMPARE(job.run(), 0);
    job.pr = RecordingProgress();
    QCOMPARE(job.run(), 4);
    QCOMPARE(job.pr.texts.first(), QStringLiteral("Выполнено 1 из 4\r\nОшибок - 1"));
    QCOMPARE(job.pr.texts.last(), QStringLiteral("Выполнено 4 из 4\r\nОшибок - 4"));
    QCOMPARE(job.countCopiedExactly(), 4);

    // A fresh plan after runs with failures counts from 0 again.
    for (int i = 0; i < 4; ++i)
        QVERIFY(QFile::remove(job.bat2.row(i)));
    job.pr = RecordingProgress();
    QCOMPARE(job.run(), 0);
    QCOMPARE(job.pr.texts.last(), QStringLiteral("Выполнено 4 из 4\r\nОшибок - 0"));
}

void TestCopyRun::sourceGoneOrNotAFile_data()
{
    QTest::addColumn<QString>("becomes");
    QTest::newRow("deleted") << "gone";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
}

// A source that changed after it was listed: counted, never blocks, the rest is copied.
void TestCopyRun::sourceGoneOrNotAFile()
{
    QFETCH(QString, becomes);
    Job job;
    QVERIFY(job.makePlan(3));
    const QString changed = job.bat1.row(1);
    QVERIFY(QFile::remove(changed));
    if (becomes == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(changed).constData(), 0644), 0);
    else if (becomes == "folder")
        QVERIFY(QDir().mkdir(changed));

    QCOMPARE(job.run(), 1);

    QVERIFY(!QFileInfo::exists(job.bat2.row(1)));
    QCOMPARE(job.countCopiedExactly(), 2);
    QCOMPARE(job.pr.texts.last(), QStringLiteral("Выполнено 3 из 3\r\nОшибок - 1"));
}

void TestCopyRun::destinationFolderCreatedAgain()
{
    Job job;
    QVERIFY(job.makePlan(3));
    QVERIFY(QDir(job.folCon).removeRecursively());
    job.fs.beforeCopy = [&](const QString&, const QString&) { job.pr.ops.append("copy"); };

    QCOMPARE(job.run(), 0);

    QCOMPARE(job.fs.created, QStringList {job.folCon});
    QVERIFY(QFileInfo(job.folCon).isDir());
    QCOMPARE(job.countCopiedExactly(), 3);
    QCOMPARE(job.pr.ops.mid(0, 3), QStringList({"show", "hide", "copy"}));
}

void TestCopyRun::destinationIsAnOrdinaryFile()
{
    Job job;
    QVERIFY(job.makePlan(3));
    QVERIFY(QDir(job.folCon).removeRecursively());
    QVERIFY(writeFile(job.folCon, "a file"));

    QCOMPARE(job.run(), 3);

    QVERIFY(job.fs.created.isEmpty());
    QCOMPARE(readFile(job.folCon), QByteArray("a file"));
    QCOMPARE(job.fs.copies.size(), 3);
    QCOMPARE(job.pr.ops.mid(job.pr.ops.size() - 2), QStringList({"tag:13", kHint}));
    QVERIFY(job.boxes.shown.isEmpty());
}

// A parent folder that is missing: no message, the window shown, every row tried.
void TestCopyRun::destinationCannotBeCreated()
{
    Job job;
    QVERIFY(job.makePlan(2));
    job.folCon = job.tmp.filePath("missing/dst");
    job.bat2.clear();
    job.bat2.append(job.folCon + "/0000.jpg");
    job.bat2.append(job.folCon + "/0001.jpg");

    QCOMPARE(job.run(), 2);

    QCOMPARE(job.fs.created, QStringList {job.folCon});
    QCOMPARE(job.fs.copies.size(), 2);
    QCOMPARE(job.pr.ops.mid(0, 2), QStringList({"show", "hide"}));
    QVERIFY(job.boxes.shown.isEmpty());
    QVERIFY(!QFileInfo::exists(job.tmp.filePath("missing")));
}

// A hidden folder is not seen by the test, so its creation is tried and fails with 58:
// the box is shown once and the run goes on into the folder that is there.
void TestCopyRun::hiddenDestinationShowsAlreadyExists()
{
    Job job;
    job.folCon = job.tmp.filePath(".hidden");
    QVERIFY(job.makePlan(2));
    job.boxes.onShow = [&](const FakeMessageBoxes::Shown&) { job.pr.ops.append("box"); };

    QCOMPARE(job.run(), 0);

    QCOMPARE(job.boxes.shown.size(), 1);
    QCOMPARE(job.boxes.shown[0].text, QStringLiteral("File already exists"));
    QCOMPARE(job.boxes.shown[0].icon, MessageIcon::None);
    QCOMPARE(job.boxes.shown[0].title, QString());  // the program's name
    QCOMPARE(job.pr.ops.first(), QStringLiteral("box"));
    QCOMPARE(job.countCopiedExactly(), 2);
}

void TestCopyRun::folderTestFailureCreatesFolder_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("boxes");
    QTest::newRow("permission") << int(ErrorNumber::PermissionDenied) << 0;
    QTest::newRow("58") << int(ErrorNumber::FileAlreadyExists) << 1;
}

// A failing folder test counts as a missing folder: it is created, and the rows copied.
void TestCopyRun::folderTestFailureCreatesFolder()
{
    QFETCH(int, number);
    QFETCH(int, boxes);
    Job job;
    QVERIFY(job.makePlan(2));
    QVERIFY(QDir(job.folCon).removeRecursively());
    job.fs.searchFailure = number;

    QCOMPARE(job.run(), 0);

    QCOMPARE(job.fs.created, QStringList {job.folCon});
    QCOMPARE(job.boxes.shown.size(), boxes);
    QCOMPARE(job.countCopiedExactly(), 2);
}

void TestCopyRun::shortDestinationListCountsMissingRows()
{
    Job job;
    QVERIFY(job.makePlan(4));
    const QStringList kept = job.bat2.rows().mid(0, 2);
    job.bat2.clear();
    for (const QString& row : kept)
        job.bat2.append(row);

    QCOMPARE(job.run(), 2);

    QCOMPARE(job.fs.copies.size(), 2);
    QCOMPARE(job.countCopiedExactly(), 2);
    QCOMPARE(job.pr.texts.size(), 4);
    QCOMPARE(job.pr.texts.last(), QStringLiteral("Выполнено 4 из 4\r\nОшибок - 2"));
}

// An extension typed with separators must not put a file anywhere but the folder.
void TestCopyRun::destinationOutsideFolderNeverWritten()
{
    Job job;
    QVERIFY(job.makePlan(3));
    QDir(job.tmp.path()).mkpath("dst/0001.x");
    job.bat2.clear();
    job.bat2.append(job.folCon + "/0000.jpg");
    job.bat2.append(job.folCon + "/0001.x/../../outside");
    job.bat2.append(job.tmp.filePath("dst2/0002.jpg"));
    QDir(job.tmp.path()).mkpath("dst2");

    QCOMPARE(job.run(), 2);

    QCOMPARE(job.fs.copies.size(), 1);
    QVERIFY(!QFileInfo::exists(job.tmp.filePath("outside")));
    QVERIFY(!QFileInfo::exists(job.tmp.filePath("dst2/0002.jpg")));
    QCOMPARE(readFile(job.folCon + "/0000.jpg"), readFile(job.bat1.row(0)));
}

void TestCopyRun::failingProgressStepIsSkipped_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("ops");
    const QStringList all {"show", "hide", "text", "repaint", "text", "repaint", "tag:13", kHint};
    QTest::newRow("show") << "show" << 70 << all;
    QTest::newRow("hide") << "hide" << 58 << all;
    QTest::newRow("text") << "text" << 58 << all;
    QTest::newRow("repaint") << "repaint" << 5 << all;
    QTest::newRow("tag") << "tag" << 58 << all;
    QTest::newRow("tip") << "tip" << 61 << all;
}

// Any step that fails is abandoned and the run goes on with the next; 58 shows the box
// once for every failure.
void TestCopyRun::failingProgressStepIsSkipped()
{
    QFETCH(QString, failing);
    QFETCH(int, number);
    QFETCH(QStringList, ops);
    Job job;
    QVERIFY(job.makePlan(2));
    job.pr.failing = failing;
    job.pr.raise = [number] { throw SysError(number); };

    QCOMPARE(job.run(), 0);

    QCOMPARE(job.pr.ops, ops);
    QCOMPARE(job.countCopiedExactly(), 2);
    const int perRun = (failing == "text" || failing == "repaint") ? 2 : 1;
    QCOMPARE(job.boxes.shown.size(), number == 58 ? perRun : 0);
    if (failing != "text")
        QCOMPARE(job.pr.texts.last(), QStringLiteral("Выполнено 2 из 2\r\nОшибок - 0"));
    else
        QVERIFY(job.pr.texts.isEmpty());
}

// A destination file system that fills up part way: the run goes to the end, every
// failed row is counted, no partial file is left and what was there stays as it was.
void TestCopyRun::fullFileSystemPartWay()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount a tmpfs");
    Job job;
    QVERIFY(job.makePlan(12, 200 * 1024));
    QVERIFY(QDir(job.folCon).removeRecursively());
    QVERIFY(QDir().mkpath(job.folCon));
    const TmpfsMount tmpfs(job.folCon, "size=1m,mode=0755");
    if (!tmpfs.mounted)
        QSKIP("tmpfs cannot be mounted here");

    const QString before = job.folCon + "/before.txt";
    QVERIFY(writeFile(before, "was here"));
    // One planned destination already taken: stays untouched.
    QVERIFY(writeFile(job.bat2.row(0), "taken"));

    const int failures = job.run();

    int copied = 0;
    for (int i = 1; i < 12; ++i) {
        if (!QFileInfo::exists(job.bat2.row(i)))
            continue;
        QCOMPARE(readFile(job.bat2.row(i)), readFile(job.bat1.row(i)));
        ++copied;
    }
    QVERIFY2(copied >= 2 && copied < 11, qPrintable(QString::number(copied)));
    QCOMPARE(failures, 12 - copied);
    QCOMPARE(readFile(before), QByteArray("was here"));
    QCOMPARE(readFile(job.bat2.row(0)), QByteArray("taken"));
    QCOMPARE(job.pr.texts.size(), 12);
    QCOMPARE(job.pr.texts.last(),
             QStringLiteral("Выполнено 12 из 12\r\nОшибок - %1").arg(failures));
    // Nothing but the whole copies, the taken row and before.txt.
    QCOMPARE(QDir(job.folCon).entryList(QDir::Files | QDir::Hidden).size(), copied + 2);
}

// The destination's file system is flushed once, after the last row and before the
// completion mark, an empty plan too; a slow flush leaves the window's events handled.
void TestCopyRun::copiesOnDiskBeforeTheMark()
{
    for (const int n : {3, 0}) {
        Job job;
        QVERIFY(job.makePlan(n));
        QDir().mkpath(job.folCon);
        std::atomic<bool> flushing {false};
        job.fs.duringFlush = [&] {
            job.pr.ops.append(QStringLiteral("flush"));
            flushing = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            flushing = false;
        };
        FakeEventPump events;
        int duringFlush = 0;
        events.onProcess = [&] {
            if (flushing)
                ++duringFlush;
        };
        FaultShim::resetCounts();
        unsigned long syncsAtMark = 0;
        job.pr.raise = [&] { syncsAtMark = FaultShim::count("syncfs"); };
        job.pr.failing = QStringLiteral("tag");

        QCOMPARE(CopyRun(job.window, job.fs, job.boxes, &events).run(job.pr, [] {}), 0);

        QCOMPARE(job.pr.ops.count(QStringLiteral("flush")), 1);
        QCOMPARE(job.pr.ops.mid(job.pr.ops.size() - 3), QStringList({"flush", "tag:13", kHint}));
        if (FaultShim::loaded())  // the flush reached the system before the mark
            QCOMPARE(syncsAtMark, 1UL);
        // 400 ms in slices of 40: some slack for a busy machine.
        QVERIFY2(duringFlush >= 3, qPrintable(QString::number(duringFlush)));
    }
}

// A flush that reports a lost write leaves no copy known to be whole: every row counts as
// failed, the last text says so, and the mark and the hint still come.
void TestCopyRun::lostWriteFailsEveryRow()
{
    if (!FaultShim::loaded())
        QSKIP("needs the fault library (LD_PRELOAD; ctest loads it)");
    Job job;
    QVERIFY(job.makePlan(5));
    QVERIFY(writeFile(job.bat2.row(1), "taken"));  // one row fails on its own
    FakeEventPump events;
    int failures = -1;
    {
        const FaultShim faults("", "syncfs");
        failures = CopyRun(job.window, job.fs, job.boxes, &events).run(job.pr, [] {});
    }
    QCOMPARE(failures, 5);
    QCOMPARE(job.pr.texts.mid(job.pr.texts.size() - 2),
             QStringList({"Выполнено 5 из 5\r\nОшибок - 1", "Выполнено 5 из 5\r\nОшибок - 5"}));
    QCOMPARE(job.pr.ops.mid(job.pr.ops.size() - 2), QStringList({"tag:13", kHint}));
    QCOMPARE(readFile(job.bat2.row(1)), QByteArray("taken"));
}

void TestCopyRun::interruptedCallsFailNoRow_data()
{
    QTest::addColumn<QByteArray>("refuse");
    QTest::newRow("interrupted") << QByteArray();
    QTest::newRow("interrupted, on FAT") << QByteArray("link,fchmod");
}

// Every call of every copy interrupted once, copies made on several threads: no row fails.
void TestCopyRun::interruptedCallsFailNoRow()
{
    QFETCH(QByteArray, refuse);
    if (!FaultShim::loaded())
        QSKIP("needs the fault library (LD_PRELOAD; ctest loads it)");
    Job job;
    QVERIFY(job.makePlan(40, 70000));
    int failures = -1;
    {
        const FaultShim faults("all", refuse.constData());
        failures = job.run();
    }
    QCOMPARE(failures, 0);
    QCOMPARE(job.countCopiedExactly(), 40);
    QCOMPARE(QDir(job.folCon).entryList(QDir::Files | QDir::Hidden).size(), 40);
}

void TestCopyRun::fallbacksLoggedOnce_data()
{
    QTest::addColumn<QByteArray>("refuse");
    QTest::addColumn<bool>("logOn");
    // Each line's start after the folder, and the errno name it ends with.
    QTest::addColumn<QStringList>("expected");
    const QString anonymous = QStringLiteral("no anonymous files (O_TMPFILE)|EOPNOTSUPP");
    const QString noReplace =
        QStringLiteral("no rename that refuses a taken name (RENAME_NOREPLACE)|EINVAL");
    const QString links = QStringLiteral("no hard links:|EPERM");
    const QString modes = QStringLiteral("no permission bits|EPERM");
    QTest::newRow("nothing lacking") << QByteArray() << true << QStringList();
    QTest::newRow("no anonymous files") << QByteArray("tmpfile") << true << QStringList {anonymous};
    QTest::newRow("anonymous files not linked")
        << QByteArray("link") << true
        << QStringList {QStringLiteral("no hard links for anonymous files|EPERM")};
    // Named by a rename that refuses a taken name: the links are never tried.
    QTest::newRow("no anonymous files, no links")
        << QByteArray("tmpfile,link") << true << QStringList {anonymous};
    QTest::newRow("no rename that refuses a taken name")
        << QByteArray("tmpfile,noreplace") << true << QStringList {anonymous, noReplace};
    QTest::newRow("no way of naming") << QByteArray("tmpfile,link,noreplace") << true
                                      << QStringList {anonymous, noReplace, links};
    QTest::newRow("no permission bits") << QByteArray("fchmod") << true << QStringList {modes};
    QTest::newRow("no times") << QByteArray("futimens") << true
                              << QStringList {QStringLiteral("no times set|EPERM")};
    QTest::newRow("FAT-like") << QByteArray("tmpfile,link,noreplace,fchmod") << true
                              << QStringList {anonymous, noReplace, links, modes};
    QTest::newRow("FAT-like, log off")
        << QByteArray("tmpfile,link,noreplace,fchmod") << false << QStringList();
}

// A run on a file system that lacks what the first ways need logs each fallback it takes
// once, when the file system's log is on, however many copies on however many threads take
// it; with the log off, it logs nothing.
void TestCopyRun::fallbacksLoggedOnce()
{
    QFETCH(QByteArray, refuse);
    QFETCH(bool, logOn);
    QFETCH(QStringList, expected);
    if (!FaultShim::loaded())
        QSKIP("needs the fault library (LD_PRELOAD; ctest loads it)");
    if (!logOn && qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES may turn the log on");
    Job job;
    QVERIFY(job.makePlan(40));
    const ProgramLog log(logOn);
    int failures = -1;
    {
        const FaultShim faults("", refuse.constData());
        failures = job.run();
    }
    QCOMPARE(failures, 0);
    QCOMPARE(job.countCopiedExactly(), 40);

    const QStringList lines = log.lines();
    QVERIFY2(lines.size() == expected.size(), qPrintable(lines.join(u'\n')));
    const QString prefix = QStringLiteral("tallowick.files: ") + job.folCon + QStringLiteral(": ");
    for (const QString& line : expected) {
        const QString start = prefix + line.section(u'|', 0, 0);
        const QString end = QStringLiteral(", %1)").arg(line.section(u'|', 1));
        const auto taken = std::count_if(lines.cbegin(), lines.cend(), [&](const QString& got) {
            return got.startsWith(start) && got.endsWith(end);
        });
        QVERIFY2(taken == 1, qPrintable(start + QStringLiteral(" in:\n") + lines.join(u'\n')));
    }
}

// As root among another user's files: their setuid program is copied without setuid, and
// their file swapped after the listing for a link to a file in a folder only root may enter
// is not followed.
void TestCopyRun::otherUsersFilesAsRoot()
{
    const OtherUser other;
    if (!other.ready())
        QSKIP(other.skipped.constData());
    Job job;
    QCOMPARE(::chmod(QFile::encodeName(job.tmp.path()).constData(), 0755), 0);
    const QString src = job.tmp.filePath("src"), secret = job.tmp.filePath("private/secret");
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(job.tmp.filePath("private")));
    QVERIFY(QDir().mkpath(job.folCon));
    QCOMPARE(::chmod(QFile::encodeName(job.tmp.filePath("private")).constData(), 0700), 0);
    QVERIFY(writeFile(secret, "root only"));
    QCOMPARE(::chown(QFile::encodeName(src).constData(), other.uid, other.gid), 0);
    QVERIFY(other.run(QStringLiteral("cd '%1' && printf program > prog && chmod 4755 prog && "
                                     "printf photo > photo")
                          .arg(src)));
    auto search = job.fs.search(src + "/*.*", FileAttr::Normal);
    while (const std::optional<QString> name = search->next()) {
        job.bat1.append(src + u'/' + *name);
        job.bat2.append(job.folCon + u'/' + *name + ".jpg");
    }
    QCOMPARE(job.bat1.count(), 2);
    QVERIFY(other.run(QStringLiteral("cd '%1' && rm photo && ln -s '%2' photo").arg(src, secret)));

    QCOMPARE(job.run(), 1);

    QCOMPARE(QDir(job.folCon).entryList(QDir::Files | QDir::Hidden), QStringList {"prog.jpg"});
    QCOMPARE(readFile(job.folCon + "/prog.jpg"), QByteArray("program"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(job.folCon + "/prog.jpg").constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0755));
}

// The source pick lists a file, a link to a file and a file that becomes a link before the
// run: the link is followed as listed, the file turned link is not.
void TestCopyRun::linksAsTheListingFoundThem()
{
    Job job;
    const QString src = job.tmp.filePath("src"), elsewhere = job.tmp.filePath("elsewhere");
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(job.folCon));
    QVERIFY(writeFile(elsewhere, "elsewhere"));
    QVERIFY(writeFile(src + "/file", "file"));
    QVERIFY(writeFile(src + "/later", "later"));
    QVERIFY(QFile::link(elsewhere, src + "/link"));
    FakeBusyPointer pointer;
    SourceListCommand listing(job.bat1, job.fs, job.boxes, pointer);
    QVERIFY(listing.run(src, FixedListMetrics(), [] {}));
    QCOMPARE(job.bat1.count(), 3);
    for (int i = 0; i < 3; ++i)
        job.bat2.append(job.folCon + u'/' + QFileInfo(job.bat1.row(i)).fileName());
    QVERIFY(QFile::remove(src + "/later"));
    QVERIFY(QFile::link(elsewhere, src + "/later"));

    QCOMPARE(job.run(), 1);

    QCOMPARE(readFile(job.folCon + "/file"), QByteArray("file"));
    QCOMPARE(readFile(job.folCon + "/link"), QByteArray("elsewhere"));
    QVERIFY(!QFileInfo::exists(job.folCon + "/later"));
}

// The destination folder moved away and a link to another folder put in its place during
// the run: the rows copied before the swap are there, every later row fails, and nothing
// reaches the folder behind the link.
void TestCopyRun::destinationSwappedForLinkMidRun()
{
    Job job;
    QVERIFY(job.makePlan(5));
    const QString moved = job.tmp.filePath("moved"), other = job.tmp.filePath("other");
    QVERIFY(QDir().mkdir(other));
    int row = 0;
    job.fs.beforeCopy = [&](const QString&, const QString&) {
        if (row++ == 2) {
            QVERIFY(QDir().rename(job.folCon, moved));
            QVERIFY(QFile::link(other, job.folCon));
        }
    };

    QCOMPARE(job.run(), 3);

    QCOMPARE(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(job.fs.copies.size(), 5);
    QStringList expected;
    for (const QString& copy : job.fs.copies.mid(0, 2)) {
        const QStringList paths = copy.split(QStringLiteral(" => "));
        const QString name = QFileInfo(paths[1]).fileName();
        QCOMPARE(readFile(moved + u'/' + name), readFile(paths[0]));
        expected << name;
    }
    expected.sort();
    QCOMPARE(QDir(moved).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             expected);
    QCOMPARE(job.pr.texts.last(), QStringLiteral("Выполнено 5 из 5\r\nОшибок - 3"));
}

void TestCopyRun::pipelineInOrderWithinItsWindow_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("window");
    QTest::newRow("no thread") << 0 << 8;
    QTest::newRow("one thread") << 1 << 8;
    QTest::newRow("a window below eight") << 2 << 1;
    QTest::newRow("four threads") << 4 << 64;
}

// Every row's result comes in its turn, no row is started more than the window ahead of the
// rows taken, and rows with nothing to copy are never copied.
void TestCopyRun::pipelineInOrderWithinItsWindow()
{
    QFETCH(int, threads);
    QFETCH(int, window);
    const int n = 500;
    std::vector<CopyPipeline::Row> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({QStringLiteral("/s/%1").arg(i), QString::number(i), i % 11 != 0});
    CountingDestination destination;
    CopyPipeline pipeline(destination, rows, threads, window);
    QCOMPARE(pipeline.threads(), threads);

    for (int i = 0; i < n; ++i) {
        destination.taken = i;
        QCOMPARE(pipeline.copied(i), i % 11 != 0 && i % 7 != 0);
    }

    QVERIFY(destination.furthestAhead <= std::max(window, 8));
    QCOMPARE(destination.copies.load(), n - (n + 10) / 11);
}

void TestCopyRun::rowsThatMeetWait_data()
{
    // Rows as "source path>name", a leading "-" for a row with nothing to copy, then "=" for
    // one whose source leads into the folder; for each row the earlier row up to which it
    // waits.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("after");
    QTest::newRow("apart") << QStringList {"/s/a>0000.jpg", "/s/b>0001.jpg", "/s/c>0002.jpg"}
                           << QList<int> {-1, -1, -1};
    QTest::newRow("same name made twice")
        << QStringList {"/s/a>0000.jpg", "/s/b>0000.jpg"} << QList<int> {-1, 0};
    QTest::newRow("reads what an earlier row made")
        << QStringList {"/s/a>0000.jpg", "/d/0000.jpg>0001.jpg"} << QList<int> {-1, 0};
    QTest::newRow("makes what an earlier row reads")
        << QStringList {"/d/0001.jpg>0000.jpg", "/s/b>0001.jpg"} << QList<int> {-1, 0};
    QTest::newRow("one source read twice")
        << QStringList {"/s/a>0000.jpg", "/s/a>0001.jpg"} << QList<int> {-1, -1};
    QTest::newRow("case differs") << QStringList {"/s/a>0000.JPG", "/s/b>0000.jpg"}
                                  << QList<int> {-1, 0};
    QTest::newRow("composed and decomposed")
        << QStringList {QStringLiteral("/s/a>\u0439.jpg"), QStringLiteral("/s/b>\u0438\u0306.jpg")}
        << QList<int> {-1, 0};
    QTest::newRow("the latest of several")
        << QStringList {"/s/x>0000.jpg", "/s/y>0001.jpg", "/s/0000.jpg>0002.jpg",
                        "/s/0001.jpg>0000.jpg"}
        << QList<int> {-1, -1, 0, 2};
    QTest::newRow("a row with nothing to copy")
        << QStringList {"-/s/a>0000.jpg", "/s/b>0000.jpg"} << QList<int> {-1, -1};
    QTest::newRow("leads into the folder: after every row before, before every row after")
        << QStringList {"/s/a>0000.jpg", "/s/b>0001.jpg", "=/s/link>0002.jpg", "/s/c>0003.jpg",
                        "/s/d>0004.jpg"}
        << QList<int> {-1, -1, 1, 2, 2};
    QTest::newRow("leads into the folder, first")
        << QStringList {"=/s/link>0000.jpg", "/s/a>0001.jpg"} << QList<int> {-1, 0};
    QTest::newRow("leads into the folder, nothing to copy")
        << QStringList {"/s/a>0000.jpg", "-=/s/link>0001.jpg", "/s/b>0002.jpg"}
        << QList<int> {-1, -1, -1};
}

// Rows that may meet in the folder wait for every row up to the last one they meet; others
// never wait.
void TestCopyRun::rowsThatMeetWait()
{
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, after);
    std::vector<CopyPipeline::Row> planned;
    for (QString row : rows) {
        const bool copy = !row.startsWith(u'-');
        if (!copy)
            row.remove(0, 1);
        const bool inTurn = row.startsWith(u'=');  // a source that leads into the folder
        if (inTurn)
            row.remove(0, 1);
        const QStringList parts = row.split(u'>');
        planned.push_back({parts[0], parts[1], copy, inTurn});
    }
    const std::vector<int> waits = CopyPipeline::waitsFor(planned);
    QCOMPARE(QList<int>(waits.begin(), waits.end()), after);
}

// Which sources may name an entry of the destination folder, their links followed.
void TestCopyRun::leadsIntoFolder_data()
{
    // Links as "name>target", made in the test's folder in this order; then the source, all
    // relative to the test's folder (the destination is "dst").
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("leads");
    QTest::newRow("a file elsewhere") << QStringList() << "src/a" << false;
    QTest::newRow("an entry of the folder") << QStringList() << "dst/0000.jpg" << true;
    QTest::newRow("a link to an entry not yet made")
        << QStringList {"src/l>../dst/0000.jpg"} << "src/l" << true;
    QTest::newRow("a link to a link into the folder")
        << QStringList {"src/l2>../dst/0001.jpg", "src/l>l2"} << "src/l" << true;
    QTest::newRow("an absolute link") << QStringList {"src/l>@/dst/0000.jpg"} << "src/l" << true;
    QTest::newRow("through a link to the folder")
        << QStringList {"src/d>../dst"} << "src/d/0000.jpg" << true;
    QTest::newRow("a link to a file elsewhere") << QStringList {"src/l>a"} << "src/l" << false;
    QTest::newRow("a link into a missing folder")
        << QStringList {"src/l>../gone/0000.jpg"} << "src/l" << false;
    QTest::newRow("a loop of links") << QStringList {"src/l>m", "src/m>l"} << "src/l" << true;
}

void TestCopyRun::leadsIntoFolder()
{
    QFETCH(QStringList, links);
    QFETCH(QString, source);
    QFETCH(bool, leads);
    QTemporaryDir tmp;
    const QDir base(tmp.path());
    QVERIFY(base.mkpath("src") && base.mkpath("dst"));
    QVERIFY(writeFile(base.filePath("src/a"), "a"));
    for (const QString& link : links) {
        const QStringList parts = link.split(u'>');
        QString target = parts[1];
        QVERIFY(QFile::link(target.replace(u'@', tmp.path()), base.filePath(parts[0])));
    }
    FaultyFileSystem fs;
    const std::unique_ptr<DestinationFolder> destination = fs.openDestination(base.filePath("dst"));
    QCOMPARE(destination->leadsInto(base.filePath(source)), leads);
}

// A source that is a link to a file an earlier copy makes reads that copy, as copies made one
// after the other would: the row is copied in turn, however long the earlier copy takes.
void TestCopyRun::linkToAnEarlierCopy_data()
{
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<int>("failures");
    // Row 2 is the link, to row 0's copy; row 0's copy is slow.
    QTest::newRow("the copy first") << QList<int> {0, 1, 2, 3} << 0;
    QTest::newRow("the copy first, rows between") << QList<int> {3, 0, 1, 2} << 0;
    QTest::newRow("the link first") << QList<int> {2, 1, 0, 3} << 1;
}

void TestCopyRun::linkToAnEarlierCopy()
{
    QFETCH(QList<int>, order);
    QFETCH(int, failures);
    Job job;
    const QString src = job.tmp.filePath("src");
    const QString first = job.folCon + "/0000.jpg";
    QVERIFY(QDir().mkpath(src) && QDir().mkpath(job.folCon));
    QVERIFY(writeFile(job.src(0), contentFor(0)) && writeFile(job.src(1), contentFor(1)));
    // Listed while the copy it points to is there, as after an earlier run.
    QVERIFY(writeFile(first, "earlier run"));
    QVERIFY(QFile::link(first, src + "/link"));
    QVERIFY(writeFile(src + "/last", "last"));
    FakeBusyPointer pointer;
    SourceListCommand listing(job.bat1, job.fs, job.boxes, pointer);
    QVERIFY(listing.run(src, FixedListMetrics(), [] {}));
    QCOMPARE(job.bat1.count(), 4);
    QStringList sources;
    for (const char* name : {"f0.bin", "f1.bin", "link", "last"})
        sources << src + u'/' + name;
    QCOMPARE(QSet<QString>(job.bat1.rows().begin(), job.bat1.rows().end()),
             QSet<QString>(sources.begin(), sources.end()));
    job.bat1.clear();
    for (const QString& path : sources)
        job.bat1.append(path);
    for (int i = 0; i < 4; ++i)
        job.bat2.append(job.folCon + QStringLiteral("/%1.jpg").arg(i, 4, 10, QChar(u'0')));
    QVERIFY(QFile::remove(first));
    job.order = std::vector<int>(order.begin(), order.end());
    job.fs.duringCopy = [&](const QString&, const QString& target) {
        if (target == first)
            QThread::msleep(300);
    };

    QCOMPARE(job.run(), failures);

    QCOMPARE(readFile(first), contentFor(0));
    const QString viaLink = job.bat2.row(2);
    if (failures == 0)
        QCOMPARE(readFile(viaLink), contentFor(0));
    else
        QVERIFY(!QFileInfo::exists(viaLink));
    QCOMPARE(readFile(job.bat2.row(3)), QByteArray("last"));
}

// A row in the middle whose copy is slow and then fails: the rows after it are copied
// meanwhile, but none of them is reported before it, and its failure counts from its own text.
void TestCopyRun::eventsHandledWhileWaitingForARow_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("one row") << 1;
    QTest::newRow("slow row among others") << 5;
}

// While the run waits for a slow row's copy, the window's events are handled every few tens
// of milliseconds, also when the plan has a single row.
void TestCopyRun::eventsHandledWhileWaitingForARow()
{
    QFETCH(int, rows);
    Job job;
    QVERIFY(job.makePlan(rows));
    const QString slowRow = job.bat1.row(rows / 2);
    std::atomic<bool> slowCopying {false};
    job.fs.duringCopy = [&](const QString& existing, const QString&) {
        if (existing != slowRow)
            return;
        slowCopying = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        slowCopying = false;
    };
    FakeEventPump events;
    int duringSlowCopy = 0;
    events.onProcess = [&] {
        if (slowCopying)
            ++duringSlowCopy;
    };

    QCOMPARE(CopyRun(job.window, job.fs, job.boxes, &events).run(job.pr, [] {}), 0);

    // 600 ms in slices of 40: some slack for a busy machine.
    QVERIFY2(duringSlowCopy >= 4, qPrintable(QString::number(duringSlowCopy)));
    QCOMPARE(job.countCopiedExactly(), rows);
    QCOMPARE(job.pr.ops.last(), kHint);
}

void TestCopyRun::slowFailingRowKeepsLaterRowsBack()
{
    Job job;
    QVERIFY(job.makePlan(8));
    // Positions in the order of the copies; the slow row is the fourth copied.
    job.order = std::vector<int> {6, 1, 4, 0, 7, 2, 5, 3};
    const int slow = 3;
    QHash<QString, int> positionOf;
    for (int k = 0; k < 8; ++k)
        positionOf.insert(job.bat1.row((*job.order)[k]), k);
    QVERIFY(QFile::remove(job.bat1.row((*job.order)[slow])));
    Timeline timeline;
    Gate later;
    bool laterBegan = false;
    job.fs.duringCopy = [&](const QString& existing, const QString&) {
        const int position = positionOf.value(existing);
        timeline.add(QStringLiteral("copy %1").arg(position));
        if (position == slow) {
            laterBegan = later.waitFor(8 - slow - 1);
            timeline.add(QStringLiteral("slow row goes on"));
        } else if (position > slow) {
            later.arrived();
        }
    };
    TimelineProgress pr(timeline);

    QCOMPARE(job.copyRun.run(pr, [] {}), 1);

    QVERIFY2(laterBegan, "the rows after the slow one were not copied meanwhile");
    QStringList texts;
    for (int k = 0; k < 8; ++k)
        texts << CopyRun::progressText(k + 1, 8, k < slow ? 0 : 1);
    QCOMPARE(pr.texts, texts);
    const QStringList events = timeline.events();
    const qsizetype goesOn = events.indexOf(QStringLiteral("slow row goes on"));
    QVERIFY(goesOn >= 0);
    for (int k = 0; k < 8; ++k) {
        const qsizetype text = events.indexOf(QStringLiteral("text ") + texts[k]);
        QVERIFY(text >= 0);
        if (k >= slow)
            QVERIFY2(text > goesOn, qPrintable(events.join(u'|')));
    }
    QCOMPARE(job.countCopiedExactly(), 7);
}

// Rows that meet on a name, in the order they are copied: the same destination twice (the row
// copied first wins and the other fails), a row whose source is another row's destination (it
// copies what that row made before it), and one source twice (copied twice). While the first
// copy is held up, the row that meets it waits and an unrelated one goes on.
void TestCopyRun::repeatedNamesAsOneAfterTheOther()
{
    Job job;
    QDir(job.tmp.path()).mkpath("src");
    QDir().mkpath(job.folCon);
    const QString a = job.src(0), b = job.src(1), c = job.src(2);
    QVERIFY(writeFile(a, "first"));
    QVERIFY(writeFile(b, "second"));
    QVERIFY(writeFile(c, "third"));
    const QString x = job.folCon + "/0000.jpg";
    const QStringList sources {a, b, a, c, x};
    const QStringList targets {x, x, job.folCon + "/0001.jpg", job.folCon + "/0002.jpg",
                               job.folCon + "/0003.jpg"};
    for (int i = 0; i < sources.size(); ++i) {
        job.bat1.append(sources[i]);
        job.bat2.append(targets[i]);
    }
    // b to x first, then c, then a to x (taken), then x read, then a again.
    job.order = std::vector<int> {1, 3, 0, 4, 2};
    Gate unrelated;
    bool wentOn = false;
    job.fs.duringCopy = [&](const QString& existing, const QString& target) {
        if (existing == b && target == x)
            wentOn = unrelated.waitFor(1);
        else if (existing == c)
            unrelated.arrived();
    };

    QCOMPARE(job.run(), 1);

    QVERIFY2(wentOn, "an unrelated row was not copied meanwhile");
    QCOMPARE(readFile(x), QByteArray("second"));
    QCOMPARE(readFile(targets[2]), QByteArray("first"));
    QCOMPARE(readFile(targets[3]), QByteArray("third"));
    QCOMPARE(readFile(targets[4]), QByteArray("second"));
    QCOMPARE(job.pr.texts,
             QStringList({"Выполнено 1 из 5\r\nОшибок - 0", "Выполнено 2 из 5\r\nОшибок - 0",
                          "Выполнено 3 из 5\r\nОшибок - 1", "Выполнено 4 из 5\r\nОшибок - 1",
                          "Выполнено 5 из 5\r\nОшибок - 1"}));
}

// Every order of three rows comes about as often: 60000 draws, chi-square over the six
// orders with five degrees of freedom (30 is passed by chance once in about 60000 runs).
void TestCopyRun::randomOrderIsUniform()
{
    QVERIFY(CopyRun::randomOrder(0).empty());
    QCOMPARE(CopyRun::randomOrder(1), std::vector<int> {0});
    QHash<QString, int> seen;
    const int draws = 60000;
    for (int d = 0; d < draws; ++d) {
        const std::vector<int> order = CopyRun::randomOrder(3);
        QCOMPARE(order.size(), size_t {3});
        ++seen[QStringLiteral("%1%2%3").arg(order[0]).arg(order[1]).arg(order[2])];
    }
    QCOMPARE(seen.size(), 6);
    for (const QString& order : seen.keys())
        QVERIFY2(order.contains(u'0') && order.contains(u'1') && order.contains(u'2'),
                 qPrintable(order));
    double chiSquare = 0;
    for (const int count : seen) {
        const double expected = draws / 6.0;
        chiSquare += (count - expected) * (count - expected) / expected;
    }
    QVERIFY2(chiSquare < 30, qPrintable(QString::number(chiSquare)));
}

void TestCopyRun::copyOrderTellsNothingOfTheRows_data()
{
    QTest::addColumn<bool>("real");
    QTest::addColumn<bool>("ahead");
    QTest::newRow("fake folder, copies ahead") << false << true;
    QTest::newRow("fake folder, in turn") << false << false;
    QTest::newRow("tmpfs, copies ahead") << true << true;
    QTest::newRow("tmpfs, in turn") << true << false;
}

// 300 rows in a known order: neither the order the copies were made in (as the fake folder saw
// it) nor what a tmpfs keeps of it (the copies' inode numbers, change and birth times, the
// folder's listing) ranks with the rows. A shuffle of 300 gives |rho| of 0.25 or more about once
// in 50000 draws (over four standard deviations); copies made in the rows' order give 1.
void TestCopyRun::copyOrderTellsNothingOfTheRows()
{
    QFETCH(bool, real);
    QFETCH(bool, ahead);
    const int n = 300;
    Job job;
    QVERIFY(job.makePlan(n, 64));
    QHash<QString, int> rowOf;
    for (int i = 0; i < n; ++i)
        rowOf.insert(QFileInfo(job.bat2.row(i)).fileName(), i);
    // For each measure, its value for every row.
    QList<std::pair<QString, std::vector<qint64>>> measures;
    std::vector<qint64> listed(n, -1);
    if (!real) {
        RecordingFileSystem fs;
        fs.ahead = ahead;
        QCOMPARE(CopyRun(job.window, fs, job.boxes).run(job.pr, [] {}), 0);
        const QStringList made = fs.made();
        QCOMPARE(made.size(), n);
        for (int k = 0; k < n; ++k)
            listed[rowOf.value(made[k])] = k;
        measures.append({QStringLiteral("order made"), listed});
    } else {
        const TmpfsMount tmpfs(job.folCon, "size=16m,mode=0755");
        if (!tmpfs.mounted)
            QSKIP("needs root to mount a tmpfs");
        if (!ahead)
            job.fs.beforeCopy = [](const QString&, const QString&) {};
        QCOMPARE(job.run(), 0);
        QCOMPARE(job.countCopiedExactly(), n);
        std::vector<qint64> inodes, changed, born;
        for (int i = 0; i < n; ++i) {
            struct statx st {};
            QCOMPARE(::statx(AT_FDCWD, QFile::encodeName(job.bat2.row(i)).constData(), 0,
                             STATX_INO | STATX_CTIME | STATX_BTIME, &st),
                     0);
            inodes.push_back(static_cast<qint64>(st.stx_ino));
            changed.push_back(st.stx_ctime.tv_sec * 1000000000LL + st.stx_ctime.tv_nsec);
            if (st.stx_mask & STATX_BTIME)
                born.push_back(st.stx_btime.tv_sec * 1000000000LL + st.stx_btime.tv_nsec);
        }
        DIR* dir = ::opendir(QFile::encodeName(job.folCon).constData());
        QVERIFY(dir);
        int position = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const auto row = rowOf.constFind(QFile::decodeName(entry->d_name));
            if (row != rowOf.constEnd())
                listed[*row] = position++;
        }
        ::closedir(dir);
        QCOMPARE(position, n);
        measures.append({QStringLiteral("inode numbers"), inodes});
        measures.append({QStringLiteral("change times"), changed});
        if (born.size() == size_t(n))
            measures.append({QStringLiteral("birth times"), born});
        measures.append({QStringLiteral("listing"), listed});
    }
    std::vector<int> rows(n);
    std::iota(rows.begin(), rows.end(), 0);
    QStringList ranked;
    for (const auto& [what, values] : measures) {
        const double rho = spearmanRho(rows, values);
        if (!(std::abs(rho) < 0.25))
            ranked << QStringLiteral("%1: rho %2").arg(what).arg(rho, 0, 'f', 3);
    }
    QVERIFY2(ranked.isEmpty(), qPrintable(ranked.join(QStringLiteral(", "))));
}

void TestCopyRun::textsCountInCopyOrder_data()
{
    QTest::addColumn<bool>("ahead");
    QTest::newRow("copies ahead") << true;
    QTest::newRow("in turn") << false;
}

// Rows that fail, taken in the drawn order: the texts count the rows one by one, each
// failure counted from the text of its own row, and the box for 58 shows when its row comes.
void TestCopyRun::textsCountInCopyOrder()
{
    QFETCH(bool, ahead);
    const int n = 12;
    Job job;
    QVERIFY(job.makePlan(n));
    const QList<int> taken {2, 7, 9};
    for (const int i : taken)
        QVERIFY(writeFile(job.bat2.row(i), "taken"));
    RowFails bat1;
    for (const QString& row : job.bat1.rows())
        bat1.append(row);
    bat1.failing = 5;
    const PlanWindow window {bat1, job.bat2, job.window.folIs, job.window.folCon, job.window.text1};
    if (!ahead)
        job.fs.beforeCopy = [](const QString&, const QString&) {};
    job.boxes.onShow = [&](const FakeMessageBoxes::Shown&) { job.pr.ops.append("box"); };
    std::vector<int> drawn;
    CopyRun run(window, job.fs, job.boxes, nullptr, [&](int rows) {
        drawn = CopyRun::randomOrder(rows);
        return drawn;
    });

    QCOMPARE(run.run(job.pr, [] {}), 4);

    QCOMPARE(drawn.size(), size_t(n));
    QStringList texts;
    int failures = 0, boxAt = -1;
    for (int k = 0; k < n; ++k) {
        const int row = drawn[k];
        if (taken.contains(row) || row == bat1.failing)
            ++failures;
        if (row == bat1.failing)
            boxAt = k;
        texts << CopyRun::progressText(k + 1, n, failures);
    }
    QCOMPARE(job.pr.texts, texts);
    QCOMPARE(job.boxes.shown.size(), 1);
    // The box comes after the texts of the rows before its own.
    const QStringList beforeBox = job.pr.ops.mid(0, job.pr.ops.indexOf("box"));
    QCOMPARE(beforeBox.count("text"), boxAt);
    for (int i = 0; i < n; ++i) {
        if (i == bat1.failing)
            QVERIFY(!QFileInfo::exists(job.bat2.row(i)));
        else
            QCOMPARE(readFile(job.bat2.row(i)),
                     taken.contains(i) ? QByteArray("taken") : readFile(job.bat1.row(i)));
    }
}

QTEST_GUILESS_MAIN(TestCopyRun)
#include "test_copy_run.moc"
