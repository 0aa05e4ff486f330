// check: exact copies print nothing; every damaged copy is named with its reason; nothing on
// disk changes, and a link or FIFO at a copy's path is never followed or opened.
#include "fault_shim.h"
#include "file_helpers.h"
#include "key_fixture.h"

#include "key/key_check.h"
#include "key/key_file.h"

#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rows are numbered 0 to 6. The damages below rely on these numbers, and the unreadable test also
// uses rows 0 and 4, so a smaller count would break both.
constexpr int kRows = 7;

// A source folder, a folder of exact copies and the key between them, made by make().
class CheckFixture {
public:
    // False, saying why, on the first failure: the test checks it (QVERIFY(f.make())).
    [[nodiscard]] bool make() const
    {
        // Prints the text for the current errno and returns false, so a caller can return its
        // result directly. Call it straight after the failing step, before anything else can
        // overwrite errno.
        const auto failed = [](const QByteArray& path) {
            qWarning("cannot make %s: %s", path.constData(), qPrintable(qt_error_string(errno)));
            return false;
        };
        for (const char* folder : {"in", "out"}) {
            if (::mkdir(root.bytes(folder).constData(), 0755) != 0)
                return failed(root.bytes(folder));
        }
        QByteArray key;
        for (int i = 0; i < kRows; ++i) {
            // Row 1 spans several read chunks; rows 2 and 3 have the same size.
            QByteArray content = "content of source " + QByteArray::number(i) + '\n';
            // The line is 20 bytes long, so source 1 becomes 2,000,000 bytes while the other
            // sources stay at 20.
            if (i == 1)
                content = content.repeated(100000);
            if (!writeFileBytes(source(i), content))
                return failed(source(i));
            if (!copyBytes(source(i), copy(i)))
                return failed(copy(i));
            // The line break goes between rows, so the key ends right after the last copy's name.
            if (i > 0)
                key += "\r\n";
            key += source(i) + " -> " + copy(i);
        }
        // When the write fails, the right side prints the reason and makes the whole result false.
        return writeFileBytes(keyPath(), key) || failed(keyPath());
    }

    QByteArray source(int i) const { return root.bytes("in/file " + QByteArray::number(i)); }
    // Copies are numbered against the row order: row 0 is 0006.bin and row 6 is 0000.bin. A check
    // that mixed up row and copy numbers would therefore name the wrong file.
    QByteArray copy(int i) const
    {
        return root.bytes("out/" + QByteArray::number(kRows - 1 - i).rightJustified(4, '0') +
                          ".bin");
    }
    QByteArray keyPath() const { return root.bytes("key.txt"); }

    ByteNamedTempDir root;
};

// Every entry under `root` with what a change would touch.
QStringList snapshot(const QByteArray& root)
{
    // nftw takes a plain function pointer and no user data, so the lambda cannot capture and
    // reaches the result through this static. Two snapshots must not run at the same time.
    static QStringList* entries = nullptr;
    QStringList out;
    entries = &out;
    ::nftw(
        root.constData(),
        [](const char* path, const struct stat* st, int, struct FTW*) {
            // Size and modification time alone could be put back after a write; the change time in
            // nanoseconds shows that as well. The access time is left out, because merely reading
            // a file may move it.
            entries->append(
                QString::fromUtf8(path) + u' ' + QString::number(st->st_mode) + u' ' +
                QString::number(st->st_size) + u' ' +
                QString::number(st->st_mtim.tv_nsec + st->st_mtim.tv_sec * 1000000000LL) + u' ' +
                QString::number(st->st_ctim.tv_nsec + st->st_ctim.tv_sec * 1000000000LL));
            // Zero tells nftw to go on; another value would end the walk early and shorten the
            // snapshot.
            return 0;
        },
        16, FTW_PHYS);
    // The pointer refers to a local list, so it is cleared before that list goes out of scope.
    entries = nullptr;
    // The walk follows the order in which folders are read, which is not fixed. Sorting lets two
    // snapshots be compared directly.
    out.sort();
    return out;
}

// Turns a fault into the short text used in the test table: row, kind, then the other row or the
// file type where there is one. Row 2 holding source 3 gives "2 holds other 3"; a FIFO in place of
// copy 5 gives "5 not regular fifo".
QString faultName(const CheckFault& f)
{
    // Indexed by the numeric value of CheckFault::Kind, so the order here must match the order of
    // that enum. A new kind needs its text at the same position.
    static const char* const kinds[] = {"missing",           "not regular",    "different",
                                        "holds other",       "source gone",    "source not regular",
                                        "source unreadable", "copy unreadable"};
    QString out = QString::number(f.row) + u' ' + QLatin1String(kinds[static_cast<int>(f.kind)]);
    // A negative number means that no other row is involved; row 0 is a valid value and must be
    // printed.
    if (f.other >= 0)
        out += u' ' + QString::number(f.other);
    if (f.kind == CheckFault::Kind::NotRegular || f.kind == CheckFault::Kind::SourceNotRegular)
        out += QLatin1String(S_ISLNK(f.fileType)        ? " link"
                                 : S_ISFIFO(f.fileType) ? " fifo"
                                                        : " other");
    return out;
}

// Runs `args` to its end in the C.UTF-8 locale, standard output into the new file `out`; the exit
// status, -1 when it did not run or end.
int spawn(const QList<QByteArray>& args, const QByteArray& out)
{
    // The child opens the output itself, before the program starts. O_EXCL means that a report
    // left from an earlier run is not written over.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL, 0644);
    // The actions have been used by the time the spawn returns, so they can be destroyed before
    // the child ends.
    const pid_t child = spawnInCLocale(args, actions);
    ::posix_spawn_file_actions_destroy(&actions);
    return exitStatusOf(child);
}

}  // namespace

class TestKeyCheck : public QObject {
    Q_OBJECT
private slots:
    void damaged_data();
    void damaged();
    void unreadableToAnOrdinaryUser();
    void unnamedFilesAreMentioned();
    void copiesBesideTheirSources_data();
    void copiesBesideTheirSources();
};

// The first column names the damages, applied in the order given; the second holds the expected
// faults as faultName() writes them, in row order. Row numbers count from 0.
void TestKeyCheck::damaged_data()
{
    QTest::addColumn<QStringList>("damages");
    QTest::addColumn<QStringList>("faults");

    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("missing") << QStringList {"missing"} << QStringList {"0 missing"};
    QTest::newRow("last byte") << QStringList {"last byte"} << QStringList {"1 different"};
    // Two copies exchanged give two faults, one for each row, and each fault points at the other
    // row.
    QTest::newRow("swapped") << QStringList {"swapped"}
                             << QStringList {"2 holds other 3", "3 holds other 2"};
    // A copy of another size than its source, holding a source of several read blocks.
    QTest::newRow("holds a large source")
        << QStringList {"holds large"} << QStringList {"0 holds other 1"};
    QTest::newRow("source gone") << QStringList {"source gone"} << QStringList {"4 source gone"};
    QTest::newRow("link") << QStringList {"link"} << QStringList {"5 not regular link"};
    QTest::newRow("FIFO") << QStringList {"fifo"} << QStringList {"5 not regular fifo"};
    QTest::newRow("source FIFO") << QStringList {"source fifo"}
                                 << QStringList {"4 source not regular fifo"};
    // No fault is expected: a link is accepted for a source, while the "link" case above shows
    // that it is refused for a copy.
    QTest::newRow("source is a link") << QStringList {"source link"} << QStringList();
    QTest::newRow("copies' folder gone")
        << QStringList {"folder gone"}
        << QStringList {"0 missing", "1 missing", "2 missing", "3 missing",
                        "4 missing", "5 missing", "6 missing"};
    // These damages touch rows 0 to 5 without overlapping, so they do not hide one another and row
    // 6 alone stays exact.
    QTest::newRow("all at once") << QStringList {"missing", "last byte", "swapped", "source gone",
                                                 "fifo"}
                                 << QStringList {"0 missing",       "1 different",
                                                 "2 holds other 3", "3 holds other 2",
                                                 "4 source gone",   "5 not regular fifo"};
}

// Applies the damages to a fresh fixture and then checks the key twice over: through KeyCheck::run
// with different thread counts, and through the command line. The folder is compared before and
// after, so the checking itself must leave no trace.
void TestKeyCheck::damaged()
{
    QFETCH(QStringList, damages);
    QFETCH(QStringList, faults);
    CheckFixture f;
    QVERIFY(f.make());
    for (const QString& d : damages) {
        if (d == u"missing") {
            QCOMPARE(::unlink(f.copy(0).constData()), 0);
        } else if (d == u"last byte") {
            QByteArray bytes = readFileBytes(f.copy(1));
            // Replaces the final line break and keeps the size at 2,000,000 bytes, so neither a
            // size comparison nor a look at the first blocks can find the damage.
            bytes.back() = 'X';
            QCOMPARE(::unlink(f.copy(1).constData()), 0);
            QVERIFY(writeFileBytes(f.copy(1), bytes));
        } else if (d == u"swapped") {
            const QByteArray spare = f.root.bytes("spare");
            // The swap goes through a spare name, since renaming straight onto copy 3 would
            // destroy it. Both files have 20 bytes, so just their content tells them apart.
            QCOMPARE(::rename(f.copy(2).constData(), spare.constData()), 0);
            QCOMPARE(::rename(f.copy(3).constData(), f.copy(2).constData()), 0);
            QCOMPARE(::rename(spare.constData(), f.copy(3).constData()), 0);
        } else if (d == u"holds large") {
            QCOMPARE(::unlink(f.copy(0).constData()), 0);
            // Copy 0 now has 2,000,000 bytes where its source has 20. The size already proves it
            // wrong, but the content must still be matched with source 1.
            QVERIFY(copyBytes(f.source(1), f.copy(0)));
        } else if (d == u"source gone") {
            QCOMPARE(::unlink(f.source(4).constData()), 0);
        } else if (d == u"link") {
            // A link to the very source: following it would find the right bytes.
            QCOMPARE(::unlink(f.copy(5).constData()), 0);
            QCOMPARE(::symlink(f.source(5).constData(), f.copy(5).constData()), 0);
        } else if (d == u"fifo") {
            QCOMPARE(::unlink(f.copy(5).constData()), 0);
            // Nothing ever writes to this FIFO, so a check that opened it for reading in the usual
            // blocking way would hang here.
            QCOMPARE(::mkfifo(f.copy(5).constData(), 0644), 0);
        } else if (d == u"source fifo") {
            QCOMPARE(::unlink(f.source(4).constData()), 0);
            QCOMPARE(::mkfifo(f.source(4).constData(), 0644), 0);
        } else if (d == u"source link") {
            // A source listed through a link to a file is read through it.
            const QByteArray real = f.root.bytes("real 6");
            QCOMPARE(::rename(f.source(6).constData(), real.constData()), 0);
            QCOMPARE(::symlink(real.constData(), f.source(6).constData()), 0);
        } else if (d == u"folder gone") {
            // The files still exist under the new folder name, but the paths in the key no longer
            // lead to them, so the seven copies count as missing.
            QCOMPARE(::rename(f.root.bytes("out").constData(), f.root.bytes("gone").constData()),
                     0);
        }
    }
    // Taken after the damages and before the first check, so that any difference at the end comes
    // from checking.
    const QStringList before = snapshot(f.root.bytes());

    const KeyFile key = KeyFile::read(f.keyPath());
    // One thread and several; several again with every call interrupted once, which is made
    // again and changes nothing of what is found.
    for (const bool interrupted : {false, true}) {
        if (interrupted && !FaultShim::loaded())
            continue;  // run without ctest, which loads the fault library
        for (const int threads : {1, 3}) {
            // Leaves three runs: one thread, three threads, and three threads with interrupted
            // calls.
            if (interrupted && threads == 1)
                continue;
            // The shim must outlive the call to run() below; it goes away at the end of each pass
            // of the loop.
            const FaultShim shim(interrupted ? "all" : "");
            const CheckReport report = KeyCheck::run(key, {}, threads);
            QStringList got;
            for (const CheckFault& fault : report.faults)
                got.append(faultName(fault));
            // Compared in order, so three threads must report the faults in the same row order as
            // one.
            QCOMPARE(got, faults);
            // A row has at most one fault, so the rest are exact: the swapped case has 2 faults
            // and 5 exact rows.
            QCOMPARE(report.exact, kRows - faults.size());
        }
    }

    // The program names each failed copy once, says nothing of the exact ones, and sums up.
    const KeyRun run = runKey({"check", f.keyPath()});
    QCOMPARE(run.status, faults.isEmpty() ? 0 : 1);
    QList<QByteArray> lines = run.out.split('\n');
    // The output ends in a line break, so the split leaves an empty last piece. Taking that off
    // and then the summary leaves one line per failed copy.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.takeLast(),
             QByteArray::number(kRows) + " rows: " + QByteArray::number(kRows - faults.size()) +
                 " exact, " + QByteArray::number(faults.size()) + " failed");
    QCOMPARE(lines.size(), faults.size());
    for (qsizetype i = 0; i < faults.size(); ++i) {
        // The expected text starts with the row number, so "2 holds other 3" gives row 2 and from
        // it the path that the line must start with.
        const int row = faults[i].section(u' ', 0, 0).toInt();
        QVERIFY2(lines[i].startsWith(f.copy(row) + ": "), lines[i].constData());
    }
    // For a swapped copy the line must also give the path of the source whose content was found.
    if (faults.contains(QStringLiteral("2 holds other 3")))
        QVERIFY(lines[faults.indexOf(QStringLiteral("2 holds other 3"))].contains(f.source(3)));

    QCOMPARE(snapshot(f.root.bytes()), before);
}

// A copy and a source an ordinary user may not read, each with its own reason. The program runs
// as that user (setpriv): root reads them all.
void TestKeyCheck::unreadableToAnOrdinaryUser()
{
    if (::geteuid() != 0)
        QSKIP("dropping to an ordinary user needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is not installed");
    CheckFixture f;
    QVERIFY(f.make());
    // The other user has to pass through this folder to reach the key and the files below it.
    QCOMPARE(::chmod(f.root.bytes().constData(), 0755), 0);
    QCOMPARE(::chmod(f.copy(0).constData(), 0), 0);
    QCOMPARE(::chmod(f.source(4).constData(), 0), 0);
    // Kept outside the "out" folder, where it would be reported as a file the key does not name.
    // It is opened before setpriv changes the user, who could not create a file here.
    const QByteArray out = f.root.bytes("report.txt");
    QCOMPARE(spawn({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                    TALLOWICK_KEY_PROGRAM, "check", f.keyPath()},
                   out),
             1);
    // Row 0 fails on its copy and row 4 on its source, and the two messages differ. The last
    // element is the empty piece after the closing line break.
    QCOMPARE(readFileBytes(out).split('\n'),
             (QList<QByteArray> {f.copy(0) + ": unreadable: Permission denied",
                                 f.copy(4) + ": the source \"" + f.source(4) +
                                     "\" is unreadable: Permission denied",
                                 QByteArray::number(kRows) +
                                     " rows: " + QByteArray::number(kRows - 2) + " exact, 2 failed",
                                 ""}));
}

void TestKeyCheck::unnamedFilesAreMentioned()
{
    CheckFixture f;
    QVERIFY(f.make());
    QVERIFY(writeFileBytes(f.root.bytes("out/stray.bin"), "x"));
    QVERIFY(writeFileBytes(f.root.bytes("out/.hidden"), "y"));
    // The subfolder is missing from the expected names: files directly in the folder are
    // mentioned, folders are not.
    QCOMPARE(::mkdir(f.root.bytes("out/sub").constData(), 0755), 0);
    const KeyFile key = KeyFile::read(f.keyPath());
    const CheckReport report = KeyCheck::run(key);
    QCOMPARE(report.exact, kRows);
    QCOMPARE(report.unnamed, (QList<QByteArray> {".hidden", "stray.bin"}));
    const KeyRun run = runKey({"check", f.keyPath()});
    // Unnamed files are mentioned but are no failure, so the status stays 0.
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(f.root.bytes("out/stray.bin") + ": not named by the key"), run.out);
}

void TestKeyCheck::copiesBesideTheirSources_data()
{
    QTest::addColumn<QByteArray>("folder");  // the copies' folder as the key spells it
    QTest::newRow("same spelling") << QByteArray("in");
    // The copies are then spelled "in//0000.bin" while the sources stay "in/plain", so the folder
    // of the sources must be recognised despite the different text.
    QTest::newRow("trailing separator") << QByteArray("in/");
}

// Copies made into the folder of their sources: the sources are named by the key, and names
// holding CR or LF still give one report line each.
void TestKeyCheck::copiesBesideTheirSources()
{
    QFETCH(QByteArray, folder);
    ByteNamedTempDir root;
    QVERIFY(::mkdir(root.bytes("in").constData(), 0755) == 0);
    const QList<QByteArray> sources {"a\nb", "c\rd", "plain"};
    QByteArray key;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QByteArray source = root.bytes("in/" + sources[i]);
        const QByteArray copy = root.bytes(folder + "/000" + QByteArray::number(i) + ".bin");
        QVERIFY(writeFileBytes(source, "content " + QByteArray::number(i)));
        QVERIFY(copyBytes(source, copy));
        // The raw name goes into the key, so the first row is spread over two lines and the reader
        // has to join them again.
        key += (i > 0 ? "\r\n" : "") + source + " -> " + copy;
    }
    QVERIFY(writeFileBytes(root.bytes("key.txt"), key));
    QCOMPARE(::unlink(root.bytes(folder + "/0000.bin").constData()), 0);
    // Row 0 is damaged on purpose: its source name holds a line feed and has to appear in the
    // report.
    QVERIFY(writeFileBytes(root.bytes(folder + "/0000.bin"), "changed"));
    QVERIFY(writeFileBytes(root.bytes("in/stray\rx"), "x"));

    const KeyFile parsed = KeyFile::read(root.bytes("key.txt"));
    QCOMPARE(parsed.rows().size(), sources.size());
    // The three sources lie in the same folder as the copies but are named by the key, so the
    // stray file alone is left. The report structure keeps its raw carriage return.
    QCOMPARE(KeyCheck::run(parsed).unnamed, (QList<QByteArray> {"stray\rx"}));
    const KeyRun run = runKey({"check", root.bytes("key.txt")});
    QCOMPARE(run.status, 1);
    // Printed names show CR and LF as a backslash and a letter, which keeps each report on one
    // line. Paths in the copies' folder keep the spelling used in the key, including a double
    // separator.
    QCOMPARE(
        run.out.split('\n'),
        (QList<QByteArray> {root.bytes(folder + "/0000.bin") + ": different from its source \"" +
                                root.bytes("in/a\\nb") + '"',
                            root.bytes(folder + "/stray\\rx") +
                                ": not named by the key "
                                "(not counted)",
                            "3 rows: 2 exact, 1 failed", ""}));
}

QTEST_GUILESS_MAIN(TestKeyCheck)
#include "test_key_check.moc"
