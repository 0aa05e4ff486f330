// The command line: input that cannot be used gives a clear message, exit status 2 and no file;
// --output as Save writes; the real program speaks the locale's language and code set.
#include "fault_shim.h"
#include "file_helpers.h"
#include "key_fixture.h"
#include "locale_scope.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using Bytes = QList<QByteArray>;

namespace {

const QByteArray kKey("/in/a.jpg -> /out/0001.jpg\r\n/in/b.jpg -> /out/0000.jpg");
const QByteArray kList("number,copy,source\r\n0001,/out/0001.jpg,/in/a.jpg\r\n"
                       "0000,/out/0000.jpg,/in/b.jpg\r\n");

// The installed program as a user starts it, in the locale `lang`.
KeyRun program(const QStringList& args, const QString& lang = QStringLiteral("C.UTF-8"))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LC_ALL"), lang);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TALLOWICK_KEY_PROGRAM), args);
    KeyRun run;
    if (!p.waitForFinished(30000))
        return run;
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// The program run with standard output and standard error on one terminal, as a user sees it,
// in the C.UTF-8 locale: the exit status (-1 when it did not run or end) and all it printed.
KeyRun onTerminal(QList<QByteArray> args)
{
    KeyRun run;
    int master = -1;
    int terminal = -1;
    if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0)
        return run;
    termios settings {};
    if (::tcgetattr(terminal, &settings) == 0) {
        settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // line ends as written
        ::tcsetattr(terminal, TCSANOW, &settings);
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, terminal, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, terminal, STDERR_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, terminal);
    ::posix_spawn_file_actions_addclose(&actions, master);
    args.prepend(TALLOWICK_KEY_PROGRAM);
    const pid_t child = spawnInCLocale(args, actions);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(terminal);
    if (child >= 0) {
        // Until the program's end closes the terminal (EIO).
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                run.out.append(buffer, n);
            else if (errno != EINTR)
                break;
        }
    }
    run.status = exitStatusOf(child);
    ::close(master);
    return run;
}

// A file of `size` bytes, all zero and sparse: long to read, nothing on disk.
[[nodiscard]] bool makeSparse(const QByteArray& path, off_t size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool sized = ::ftruncate(fd, size) == 0;
    return ::close(fd) == 0 && sized;
}

}  // namespace

class TestKeyProgram : public QObject {
    Q_OBJECT
private slots:
    void badInput_data();
    void badInput();
    void forceReplaces();
    void outputInterruptedCallsRetried_data();
    void outputInterruptedCallsRetried();
    void staleTemporariesSwept();
    void hostileKeys_data();
    void hostileKeys();
    void helpAndStreams();
    void tableOnStandardInput();
    void checkStatusAndQuiet_data();
    void checkStatusAndQuiet();
    void progressOnATerminal();
    void keyAmongCopies_data();
    void keyAmongCopies();
    void checkPointsAtLeftBackup();
    void language_data();
    void language();
};

void TestKeyProgram::badInput_data()
{
    QTest::addColumn<Bytes>("args");  // "@" stands for the folder of the test's files
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("no command") << Bytes() << QByteArray("No command given");
    QTest::newRow("unknown command")
        << Bytes {"verify", "@/key.txt"} << QByteArray("Unknown command \"verify\"");
    QTest::newRow("missing key") << Bytes {"check", "@/nothing.txt"}
                                 << QByteArray("Cannot read \"@/nothing.txt\": No such file");
    QTest::newRow("empty key") << Bytes {"list", "@/empty.txt"} << QByteArray("The key is empty");
    QTest::newRow("key is a folder") << Bytes {"check", "@"} << QByteArray("not a regular file");
    QTest::newRow("a word too many")
        << Bytes {"check", "@/key.txt", "x"} << QByteArray("Usage: tallowick-key check KEY");
    QTest::newRow("unknown option")
        << Bytes {"list", "@/key.txt", "--colour"} << QByteArray("Unknown option \"--colour\"");
    QTest::newRow("option without its value")
        << Bytes {"list", "@/key.txt", "--output"} << QByteArray("needs a value");
    QTest::newRow("existing output") << Bytes {"list", "@/key.txt", "--output", "@/old.csv"}
                                     << QByteArray("\"@/old.csv\" already exists; add --force");
    QTest::newRow("output is the key")
        << Bytes {"list", "@/key.txt", "--output", "@/key.txt", "--force"}
        << QByteArray("is the key itself");
    QTest::newRow("output is a folder")
        << Bytes {"list", "@/key.txt", "--output", "@/sub", "--force"}
        << QByteArray("it is not a regular file");
    QTest::newRow("--sheet for a text table")
        << Bytes {"unblind", "@/key.txt", "@/old.csv", "--sheet", "Scores"}
        << QByteArray("--sheet names a sheet of a workbook");
    QTest::newRow("a broken workbook") << Bytes {"unblind", "@/key.txt", "@/broken.xlsx"}
                                       << QByteArray("no workbook that can be read");
    QTest::newRow("unblind, missing table")
        << Bytes {"unblind", "@/key.txt", "@/none.csv"} << QByteArray("Cannot read \"@/none.csv\"");
}

void TestKeyProgram::badInput()
{
    QFETCH(Bytes, args);
    QFETCH(QByteArray, message);
    ByteNamedTempDir dir;
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    QVERIFY(writeFileBytes(dir.bytes("empty.txt"), {}));
    QVERIFY(writeFileBytes(dir.bytes("old.csv"), "old"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // The start of a workbook's ZIP, cut short after its first entry's name.
    QVERIFY(writeFileBytes(dir.bytes("broken.xlsx"),
                           QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10) + QByteArray(18, '\0') +
                               "[Content_Types].xml"));
    for (QByteArray& a : args)
        a.replace('@', dir.bytes());
    message.replace('@', dir.bytes());
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);

    const KeyRun run = runKey(args);
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("tallowick-key: ") && run.err.contains(message),
             run.err.constData());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    QCOMPARE(readFileBytes(dir.bytes("old.csv")), QByteArray("old"));
    QCOMPARE(readFileBytes(dir.bytes("key.txt")), kKey);
}

void TestKeyProgram::forceReplaces()
{
    ByteNamedTempDir dir;
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    QVERIFY(writeFileBytes(dir.bytes("old.csv"), "old"));
    const KeyRun fresh = runKey({"list", dir.bytes("key.txt"), "--output", dir.bytes("new.csv")});
    QCOMPARE(fresh.status, 0);
    QCOMPARE(readFileBytes(dir.bytes("new.csv")), kList);
    const KeyRun forced =
        runKey({"list", dir.bytes("key.txt"), "--output", dir.bytes("old.csv"), "--force"});
    QCOMPARE(forced.status, 0);
    QVERIFY(forced.out.isEmpty() && forced.err.isEmpty());
    QCOMPARE(readFileBytes(dir.bytes("old.csv")), kList);
    // No temporary file is left beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList {QStringLiteral("key.txt"), QStringLiteral("new.csv"),
                           QStringLiteral("old.csv")}));
}

void TestKeyProgram::outputInterruptedCallsRetried_data()
{
    QTest::addColumn<bool>("force");
    QTest::addColumn<QByteArray>("refuse");  // what the file system cannot do
    QTest::addColumn<QStringList>("calls");  // each made, interrupted once and repeated
    const QStringList always {QStringLiteral("open"), QStringLiteral("openat"),
                              QStringLiteral("read"), QStringLiteral("pwrite"),
                              QStringLiteral("fsync")};
    QTest::newRow("a new file") << false << QByteArray()
                                << always + QStringList {QStringLiteral("linkat")};
    QTest::newRow("a file replaced")
        << true << QByteArray() << always + QStringList {QStringLiteral("renameat")};
    QTest::newRow("a new file, no link nor no-replace rename")
        << false << QByteArray("link,noreplace")
        << always + QStringList {QStringLiteral("renameat")};
}

// A signal that interrupts a call of --output's writing costs nothing: the call is made again.
// A file system with neither hard links nor a rename that refuses a taken name still gets a new
// file under its name.
void TestKeyProgram::outputInterruptedCallsRetried()
{
    QFETCH(bool, force);
    QFETCH(QByteArray, refuse);
    QFETCH(QStringList, calls);
    if (!FaultShim::loaded())
        QSKIP("needs the fault library (LD_PRELOAD)");
    ByteNamedTempDir dir;
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    Bytes args {"list", dir.bytes("key.txt"), "--output", dir.bytes("out.csv")};
    if (force) {
        QVERIFY(writeFileBytes(dir.bytes("out.csv"), "old"));
        args.append("--force");
    }
    FaultShim::resetCounts();
    KeyRun run;
    {
        const FaultShim faults("all", refuse.constData());
        run = runKey(args);
    }
    QVERIFY2(run.status == 0 && run.err.isEmpty(), run.err.constData());
    for (const QString& call : calls)
        QVERIFY2(FaultShim::count(call.toLatin1().constData()) > 0, qPrintable(call));
    QCOMPARE(readFileBytes(dir.bytes("out.csv")), kList);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList {QStringLiteral("key.txt"), QStringLiteral("out.csv")}));
}

// Writing beside a temporary file of a process that is gone removes it; a live one's stays.
void TestKeyProgram::staleTemporariesSwept()
{
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    QVERIFY(gone > 0);
    QCOMPARE(::waitpid(gone, nullptr, 0), gone);
    const QByteArray stale = ".tallowick-" + QByteArray::number(gone) + "-x1.save";
    const QByteArray live = ".tallowick-" + QByteArray::number(::getppid()) + "-x2.save";
    ByteNamedTempDir dir;
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    QVERIFY(writeFileBytes(dir.bytes(stale), "s"));
    QVERIFY(writeFileBytes(dir.bytes(live), "l"));
    QCOMPARE(runKey({"list", dir.bytes("key.txt"), "--output", dir.bytes("out.csv")}).status, 0);
    QVERIFY(!QFileInfo::exists(dir.filePath(QString::fromLatin1(stale))));
    QVERIFY(QFileInfo::exists(dir.filePath(QString::fromLatin1(live))));
}

void TestKeyProgram::hostileKeys_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("200,000 arrows on one line")
        << QByteArray("arrows") << QByteArray("Line 1 can be split in more than one way");
    QTest::newRow("4 GiB, sparse")
        << QByteArray("sparse") << QByteArray("more than a key of 10,000 rows");
}

// Keys made to be slow are answered at once: each reading of the one line is not a reading of
// the whole text again, and a file larger than any key is refused before it is read.
void TestKeyProgram::hostileKeys()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, message);
    ByteNamedTempDir dir;
    const QByteArray key = dir.bytes("key.txt");
    if (kind == "arrows")
        QVERIFY(writeFileBytes(key, "/i/a" + QByteArray(" -> x").repeated(200000) + "/0000.jpg"));
    else
        QVERIFY(makeSparse(key, off_t {4} << 30));
    FaultShim::resetCounts();
    const KeyRun run = runKey({"list", key});
    const unsigned long reads = FaultShim::count("read");
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(message), run.err.constData());
    if (kind == "sparse" && FaultShim::loaded())
        QCOMPARE(reads, 0UL);
}

// The program itself: help on standard output, the table on standard output and nothing on
// standard error (no progress line when it is not a terminal).
void TestKeyProgram::helpAndStreams()
{
    const KeyRun help = program({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains("tallowick-key unblind KEY TABLE"));
    ByteNamedTempDir dir;
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    const KeyRun listed =
        program({QStringLiteral("list"), dir.filePath(QStringLiteral("key.txt"))});
    QCOMPARE(listed.status, 0);
    QCOMPARE(listed.out, kList);
    const KeyRun checked =
        program({QStringLiteral("check"), dir.filePath(QStringLiteral("key.txt"))});
    QCOMPARE(checked.status, 1);
    QVERIFY2(checked.err.isEmpty(), checked.err.constData());
    QVERIFY(checked.out.endsWith("2 rows: 0 exact, 2 failed\n"));
}

// "-" reads the table from standard input; its unmatched rows are reported under that name.
void TestKeyProgram::tableOnStandardInput()
{
    ByteNamedTempDir dir;
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(
        QStringLiteral(TALLOWICK_KEY_PROGRAM),
        {QStringLiteral("unblind"), dir.filePath(QStringLiteral("key.txt")), QStringLiteral("-")});
    QVERIFY(p.waitForStarted());
    p.write("name,score\n0001,5\n9,3\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(p.readAllStandardOutput(), QByteArray("name,source,score\n0001,/in/a.jpg,5\n9,,3\n"));
    QVERIFY(p.readAllStandardError().contains("(standard input):3: \"9\" names no copy"));
}

void TestKeyProgram::checkStatusAndQuiet_data()
{
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<bool>("missing");  // one copy removed
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");  // "@/" stands for the folder of the test's files

    QTest::newRow("--status, exact") << QByteArray("--status") << false << 0 << QByteArray();
    QTest::newRow("--status, a copy missing")
        << QByteArray("--status") << true << 1 << QByteArray();
    QTest::newRow("--quiet, exact") << QByteArray("--quiet") << false << 0 << QByteArray();
    QTest::newRow("--quiet, a copy missing")
        << QByteArray("--quiet") << true << 1 << QByteArray("@/out/0001.jpg: missing\n");
    QTest::newRow("neither, a copy missing")
        << QByteArray() << true << 1
        << QByteArray("@/out/0001.jpg: missing\n@/out/extra: not named by the key (not "
                      "counted)\n2 rows: 1 exact, 1 failed\n");
}

// --status prints nothing and --quiet the failed rows alone, as checksum tools have them; the
// exit status is the same either way.
void TestKeyProgram::checkStatusAndQuiet()
{
    QFETCH(QByteArray, option);
    QFETCH(bool, missing);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    ByteNamedTempDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    QByteArray key;
    for (const char* const n : {"0", "1"}) {
        const QByteArray source = dir.bytes(QByteArray("src") + n);
        QVERIFY(writeFileBytes(source, QByteArray("image ") + n));
        QVERIFY(copyBytes(source, dir.bytes(QByteArray("out/000") + n + ".jpg")));
        key += (key.isEmpty() ? "" : "\r\n") + source + " -> " + dir.bytes("out/000") + n + ".jpg";
    }
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), key));
    QVERIFY(writeFileBytes(dir.bytes("out/extra"), "not a copy"));
    if (missing)
        QCOMPARE(::unlink(dir.bytes("out/0001.jpg").constData()), 0);
    Bytes args {"check", dir.bytes("key.txt")};
    if (!option.isEmpty())
        args.append(option);
    const KeyRun run = runKey(args);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, QByteArray(out).replace("@/", dir.bytes() + '/'));
    QVERIFY2(run.err.isEmpty(), run.err.constData());
}

// On a terminal a long check shows the rows done and the bytes read on one line, rewritten in
// place and erased before the summary, which stands alone.
void TestKeyProgram::progressOnATerminal()
{
    ByteNamedTempDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // Two pairs of 2 GiB take well over the line's tick of a tenth of a second to read.
    constexpr off_t kSize = off_t {2} << 30;
    QByteArray key;
    for (const char* const n : {"0", "1"}) {
        const QByteArray source = dir.bytes(QByteArray("source ") + n);
        const QByteArray copy = dir.bytes(QByteArray("out/000") + n + ".bin");
        QVERIFY(makeSparse(source, kSize));
        QVERIFY(makeSparse(copy, kSize));
        key += (key.isEmpty() ? "" : "\r\n") + source + " -> " + copy;
    }
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), key));

    const KeyRun run = onTerminal({"check", dir.bytes("key.txt")});
    QCOMPARE(run.status, 0);
    const QByteArray summary = "2 rows: 2 exact, 0 failed\n";
    QVERIFY2(run.out.endsWith("\r\x1b[K" + summary), run.out.constData());
    const QString shown = QString::fromUtf8(run.out.chopped(summary.size() + 4));
    // The size as the locale writes it: "1,022.0 MB" between 1000 and 1023 of a unit.
    static const QRegularExpression line(QStringLiteral(
        "^([0-2]) of 2 rows, ([0-9]{1,3}(,[0-9]{3})*(\\.[0-9])?) (bytes|KB|MB|GB) read\x1b\\[K$"));
    const QStringList lines = shown.split(u'\r', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty(), run.out.constData());
    int lastDone = 0;
    for (const QString& l : lines) {
        const QRegularExpressionMatch m = line.match(l);
        QVERIFY2(m.hasMatch(), qPrintable(l));
        QVERIFY(m.captured(1).toInt() >= lastDone);
        lastDone = m.captured(1).toInt();
    }
    // Bytes read by the time of the last line, counted in the larger units.
    QVERIFY2(line.match(lines.last()).captured(5) != u"bytes", qPrintable(lines.last()));
}

void TestKeyProgram::keyAmongCopies_data()
{
    QTest::addColumn<QByteArray>("keyAt");  // where the key lies
    QTest::addColumn<QByteArray>("given");  // the path check is given ("link": a link to keyAt)
    QTest::addColumn<QByteArray>("extra");  // a further entry made in the copies' folder
    QTest::addColumn<QByteArray>("named");  // the entry check fails on; empty: none
    QTest::addColumn<QByteArray>("reason");

    const QByteArray itself("the key itself lies among the copies; anyone given the folder can "
                            "unblind it");
    const QByteArray copy("holds a copy of the key; anyone given the folder can unblind it");
    QTest::newRow("key in the folder") << QByteArray("out/key.txt") << QByteArray("out/key.txt")
                                       << QByteArray() << QByteArray("out/key.txt") << itself;
    QTest::newRow("folder spelt otherwise")
        << QByteArray("out/key.txt") << QByteArray("in/..//out/key.txt") << QByteArray()
        << QByteArray("out/key.txt") << itself;
    QTest::newRow("key given through a link")
        << QByteArray("out/key.txt") << QByteArray("link") << QByteArray()
        << QByteArray("out/key.txt") << itself;
    QTest::newRow("hard link in the folder")
        << QByteArray("key.txt") << QByteArray("key.txt") << QByteArray("hard link")
        << QByteArray("out/.k") << itself;
    QTest::newRow("byte copy in the folder")
        << QByteArray("key.txt") << QByteArray("key.txt") << QByteArray("byte copy")
        << QByteArray("out/.k") << copy;
    // Only mentioned: other bytes of the key's size; a link, never followed.
    QTest::newRow("same size, other bytes")
        << QByteArray("key.txt") << QByteArray("key.txt") << QByteArray("same size") << QByteArray()
        << QByteArray();
    QTest::newRow("link to the key in the folder")
        << QByteArray("key.txt") << QByteArray("key.txt") << QByteArray("symlink") << QByteArray()
        << QByteArray();
}

// A key in the copies' folder, or a file of its bytes there, fails the check with its path and
// reason; once it is gone the check passes. Nothing in the folder changes.
// A save of the key written in place and cut short left the key's earlier content aside:
// check names that copy and does not pass, even where the key still reads.
void TestKeyProgram::checkPointsAtLeftBackup()
{
    ByteNamedTempDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QByteArray source = dir.bytes("a.jpg"), copy = dir.bytes("out/0000.jpg");
    QVERIFY(writeFileBytes(source, "image"));
    QVERIFY(copyBytes(source, copy));
    const QByteArray key = dir.bytes("key.txt");
    QVERIFY(writeFileBytes(key, source + " -> " + copy));
    const KeyRun clean = program({QStringLiteral("check"), QString::fromUtf8(key)});
    QCOMPARE(clean.status, 0);
    QVERIFY(writeFileBytes(key + ".tallowick-backup", "the earlier key"));
    const KeyRun run = program({QStringLiteral("check"), QString::fromUtf8(key)});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("key.txt.tallowick-backup") && run.err.contains("cut short"),
             run.err.constData());
}

void TestKeyProgram::keyAmongCopies()
{
    QFETCH(QByteArray, keyAt);
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, named);
    QFETCH(QByteArray, reason);
    ByteNamedTempDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("in")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    QByteArray key;
    for (const char* const n : {"0", "1"}) {
        const QByteArray source = dir.bytes(QByteArray("in/") + n + ".jpg");
        const QByteArray copy = dir.bytes(QByteArray("out/000") + n + ".jpg");
        QVERIFY(writeFileBytes(source, QByteArray("image ") + n));
        QVERIFY(copyBytes(source, copy));
        key += (key.isEmpty() ? "" : "\r\n") + source + " -> " + copy;
    }
    QVERIFY(writeFileBytes(dir.bytes(keyAt), key));
    const QByteArray link = dir.bytes("link.txt");
    if (given == "link") {
        QCOMPARE(::symlink(dir.bytes(keyAt).constData(), link.constData()), 0);
        given = "link.txt";
    }
    const QByteArray stray = dir.bytes("out/.k");
    if (extra == "hard link") {
        QCOMPARE(::link(dir.bytes(keyAt).constData(), stray.constData()), 0);
    } else if (extra == "byte copy") {
        QVERIFY(copyBytes(dir.bytes(keyAt), stray));
    } else if (extra == "same size") {
        QByteArray other = key;
        other.back() = 'X';
        QVERIFY(writeFileBytes(stray, other));
    } else if (extra == "symlink") {
        QCOMPARE(::symlink(dir.bytes(keyAt).constData(), stray.constData()), 0);
    }
    const QStringList before = entries(dir.filePath(QStringLiteral("out")));

    const KeyRun run = program({QStringLiteral("check"), QString::fromUtf8(dir.bytes(given))});
    QCOMPARE(entries(dir.filePath(QStringLiteral("out"))), before);
    QCOMPARE(readFileBytes(dir.bytes(keyAt)), key);
    if (named.isEmpty()) {
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out,
                 stray + ": not named by the key (not counted)\n2 rows: 2 exact, 0 failed\n");
        return;
    }
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out.split('\n'),
             (Bytes {dir.bytes(named) + ": " + reason,
                     "2 rows: 2 exact, 0 failed; the key is among the copies", ""}));

    // Gone from the folder: the key moved out of it, or the extra file removed.
    if (named == keyAt) {
        QCOMPARE(::rename(dir.bytes(keyAt).constData(), dir.bytes("key.txt").constData()), 0);
        if (given == "link.txt") {
            QCOMPARE(::unlink(link.constData()), 0);
            QCOMPARE(::symlink(dir.bytes("key.txt").constData(), link.constData()), 0);
        } else {
            given = "key.txt";
        }
    } else {
        QCOMPARE(::unlink(dir.bytes(named).constData()), 0);
    }
    const KeyRun after = program({QStringLiteral("check"), QString::fromUtf8(dir.bytes(given))});
    QCOMPARE(after.status, 0);
    QCOMPARE(after.out, QByteArray("2 rows: 2 exact, 0 failed\n"));
}

void TestKeyProgram::language_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("English") << QStringLiteral("C.UTF-8") << QByteArray("The key is empty");
    QTest::newRow("Russian, UTF-8") << QStringLiteral("ru_RU.UTF-8") << QByteArray("Ключ пуст");
    // "Ключ пуст" in CP1251.
    QTest::newRow("Russian, CP1251")
        << QStringLiteral("ru_RU.CP1251") << QByteArray("\xca\xeb\xfe\xf7 \xef\xf3\xf1\xf2");
}

// Messages in the locale's language and code set; exit statuses and the "source" header the
// same in every language.
void TestKeyProgram::language()
{
    QFETCH(QString, lang);
    QFETCH(QByteArray, message);
    if (lang.endsWith(u"CP1251") && !LocaleScope("ru_RU.CP1251").ok())
        QSKIP("ru_RU.CP1251 is not installed here");
    ByteNamedTempDir dir;
    QVERIFY(writeFileBytes(dir.bytes("empty.txt"), {}));
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    QVERIFY(writeFileBytes(dir.bytes("t.csv"), "name\n1\n5\n"));
    const KeyRun empty =
        program({QStringLiteral("list"), dir.filePath(QStringLiteral("empty.txt"))}, lang);
    QCOMPARE(empty.status, 2);
    QVERIFY2(empty.err.contains(message), empty.err.constData());
    const KeyRun unblinded =
        program({QStringLiteral("unblind"), dir.filePath(QStringLiteral("key.txt")),
                 dir.filePath(QStringLiteral("t.csv"))},
                lang);
    QCOMPARE(unblinded.status, 1);
    QCOMPARE(unblinded.out, QByteArray("name,source\n1,/in/a.jpg\n5,\n"));
    QVERIFY(unblinded.err.contains(":3: "));
}

QTEST_GUILESS_MAIN(TestKeyProgram)
#include "test_key_program.moc"
