#include "file_helpers.h"
#include "locale_scope.h"
#include "main_fixture.h"

#include "ui/progress_window.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSet>

#include <sys/stat.h>

namespace {

const QString kHint = QStringLiteral("Кликните на надписи для закрытия окна");

pr* findPr()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<pr*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

QString progress(int done, int count, int failures)
{
    return QStringLiteral("Выполнено %1 из %2\r\nОшибок - %3").arg(done).arg(count).arg(failures);
}

// What the main window shows; the run must leave all of it as it was.
struct MainState {
    QString folIs, folCon, text1, tip1, tip2;
    QStringList bat1, bat2;
    QList<bool> commands;
    bool operator==(const MainState&) const = default;
};

MainState stateOf(const MainFixture& f)
{
    return {f.ui.FolIs->text(),   f.ui.FolCon->text(), f.ui.Text1->text(), f.ui.Bat1->toolTip(),
            f.ui.Bat2->toolTip(), f.rows(f.ui.Bat1),   f.rows(f.ui.Bat2),  f.commands()};
}

// Source files with distinct contents, one with a Cyrillic name and one empty.
const QStringList kSources {"in/a.txt", "in/Фото 1.bmp", "in/c", "in/empty"};

[[nodiscard]] bool fillSources(const QString& root)
{
    QByteArray data(300 * 1024, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13);
    return makeFiles(root, kSources) && writeFile(root + "/in/c", data) &&
        writeFile(root + "/in/empty", {});
}

// The checks below are helpers that return false once the test has failed, so that the test
// stops there: QVERIFY(helper(...)).
template <typename Checks>
[[nodiscard]] bool passes(Checks checks)
{
    checks();
    return !QTest::currentTestFailed();
}

// Clicks the label and checks that the main window came back as it was.
[[nodiscard]] bool closeAndCompare(MainFixture& f, const MainState& before)
{
    return passes([&] {
        QPointer<pr> window = findPr();
        QVERIFY(window);
        QTest::mouseClick(window->Label1(), Qt::LeftButton);
        QVERIFY(f.main.isVisible());
        QTRY_VERIFY(window.isNull());
        QVERIFY(stateOf(f) == before);
    });
}

// The four sources planned into dir/out through the window: the source and destination
// picked (or the destination typed), Create.
struct FourFilePlan {
    QTemporaryDir dir;
    QString out = dir.filePath("out");
    MainFixture f;
    MainState before;
    QStringList bat1, bat2;

    enum class Destination { Picked, Typed };
    [[nodiscard]] bool make(Destination destination = Destination::Picked)
    {
        return passes([&] {
            QVERIFY(fillSources(dir.path()));
            f.pickSource(dir.filePath("in"));
            if (destination == Destination::Typed)
                f.ui.FolCon->setText(out);
            else
                f.pickDestination(out);
            f.create();
            QCOMPARE(f.commands(), kPlanBuilt);
            before = stateOf(f);
            bat1 = before.bat1;
            bat2 = before.bat2;
            QCOMPARE(bat1.size(), 4);
            QStringList planned = bat2;
            planned.sort();
            QCOMPARE(planned,
                     QStringList({out + "/0000.jpg", out + "/0001.jpg", out + "/0002.jpg",
                                  out + "/0003.jpg"}));
        });
    }

    // Start: the main window hides and the progress window says "Process" while the rows are
    // copied; at the end it shows the count and the failures, its tag and its hint.
    [[nodiscard]] bool start(int failures)
    {
        return passes([&] {
            bool checked = false;
            f.fs.beforeCopy = [&](const QString&, const QString&) {
                if (checked)
                    return;
                checked = true;
                QVERIFY(!f.main.isVisible());
                pr* window = findPr();
                QVERIFY(window);
                QCOMPARE(window->Label1()->text(), QStringLiteral("Process"));
            };
            QTest::mouseClick(f.ui.Command4, Qt::LeftButton);
            f.fs.beforeCopy = nullptr;
            QVERIFY(checked);
            QVERIFY(!f.main.isVisible());
            pr* window = findPr();
            QVERIFY(window);
            QCOMPARE(window->Label1()->text(), progress(4, 4, failures));
            QCOMPARE(window->Tag(), QStringLiteral("13"));
            QCOMPARE(window->Label1()->toolTip(), kHint);
            QVERIFY(f.messages.shown.isEmpty());
        });
    }

    // Every row but the `skipped` ones holds a copy of its source, and the destination holds
    // exactly the planned names that exist, nothing else.
    [[nodiscard]] bool copiedAsPlanned(const QList<int>& skipped = {})
    {
        return passes([&] {
            QStringList names;
            for (int i = 0; i < bat2.size(); ++i) {
                if (!skipped.contains(i))
                    QCOMPARE(readFile(bat2[i]), readFile(bat1[i]));
                if (QFileInfo::exists(bat2[i]))
                    names << QFileInfo(bat2[i]).fileName();
            }
            names.sort();
            QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     names);
        });
    }
};

}  // namespace

class TestStart : public QObject {
    Q_OBJECT

private slots:
    void copiesEveryRow();
    void existingDestinationLeftAndCounted();
    void sourceDeletedAfterListing();
    void destinationFolderDeletedAfterCreate();
    void destinationIsAnOrdinaryFile();
    void emptyPlan();
    void samePlanTwice();
    void namesExactlyAsOnDisk();
    void namesInTheLocaleCodeSet();
};

// Source pick, destination pick, Create, Start, the closing click.
void TestStart::copiesEveryRow()
{
    FourFilePlan p;
    QVERIFY(p.make());
    QVERIFY(p.start(0));
    QVERIFY(p.copiedAsPlanned());
    QVERIFY(closeAndCompare(p.f, p.before));
}

// A file already at a planned name is kept as it is and counted as a failure.
void TestStart::existingDestinationLeftAndCounted()
{
    FourFilePlan p;
    QVERIFY(p.make());
    const int taken = 2;
    QVERIFY(writeFile(p.bat2[taken], "mine"));
    QVERIFY(p.start(1));
    QCOMPARE(readFile(p.bat2[taken]), QByteArray("mine"));
    QVERIFY(p.copiedAsPlanned({taken}));
    QVERIFY(closeAndCompare(p.f, p.before));
}

// A source deleted after the listing fails its row and leaves no file at its planned name.
void TestStart::sourceDeletedAfterListing()
{
    FourFilePlan p;
    QVERIFY(p.make());
    const int gone = 1;
    QVERIFY(QFile::remove(p.bat1[gone]));
    QVERIFY(p.start(1));
    QVERIFY(!QFileInfo::exists(p.bat2[gone]));
    QVERIFY(p.copiedAsPlanned({gone}));
    QVERIFY(closeAndCompare(p.f, p.before));
}

// The destination folder deleted after Create is made again: every row copies.
void TestStart::destinationFolderDeletedAfterCreate()
{
    FourFilePlan p;
    QVERIFY(p.make());
    QVERIFY(QDir(p.out).removeRecursively());
    QVERIFY(p.start(0));
    QVERIFY(p.copiedAsPlanned());
    QVERIFY(closeAndCompare(p.f, p.before));
}

// A destination typed that is an ordinary file: every row fails and the file is left alone.
void TestStart::destinationIsAnOrdinaryFile()
{
    FourFilePlan p;
    QVERIFY(makeFiles(p.dir.path(), {"out"}));
    QVERIFY(p.make(FourFilePlan::Destination::Typed));
    QVERIFY(p.start(4));
    QCOMPARE(readFile(p.out), QByteArray("out"));
    QVERIFY(closeAndCompare(p.f, p.before));
}

void TestStart::emptyPlan()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("in")));
    MainFixture f;
    f.pickSource(dir.filePath("in"));
    f.pickDestination(dir.filePath("out"));
    f.create();
    QCOMPARE(f.commands(), kPlanBuilt);
    const MainState before = stateOf(f);

    QTest::mouseClick(f.ui.Command4, Qt::LeftButton);

    QVERIFY(!f.main.isVisible());
    pr* window = findPr();
    QVERIFY(window);
    QCOMPARE(window->Label1()->text(), QStringLiteral("Process"));
    QCOMPARE(window->Tag(), QStringLiteral("13"));
    QCOMPARE(window->Label1()->toolTip(), kHint);
    QVERIFY(f.fs.copies.isEmpty());
    QVERIFY(closeAndCompare(f, before));
}

// The second run finds every destination taken; the count starts from 0 on each run,
// and the window starts from its design state.
void TestStart::samePlanTwice()
{
    QTemporaryDir dir;
    QVERIFY(fillSources(dir.path()));
    MainFixture f;
    f.pickSource(dir.filePath("in"));
    f.pickDestination(dir.filePath("out"));
    f.create();
    const MainState before = stateOf(f);

    QTest::mouseClick(f.ui.Command4, Qt::LeftButton);
    QCOMPARE(findPr()->Label1()->text(), progress(4, 4, 0));
    QVERIFY(closeAndCompare(f, before));

    bool checked = false;
    f.fs.beforeCopy = [&](const QString&, const QString&) {
        if (checked)
            return;
        checked = true;
        pr* window = findPr();
        QVERIFY(window);
        QCOMPARE(window->Label1()->text(), QStringLiteral("Process"));
        QVERIFY(window->Tag().isEmpty());
        QVERIFY(window->Label1()->toolTip().isEmpty());
    };
    QTest::mouseClick(f.ui.Command4, Qt::LeftButton);
    QVERIFY(checked);
    QCOMPARE(findPr()->Label1()->text(), progress(4, 4, 4));
    QVERIFY(closeAndCompare(f, before));

    // Emptied again, the same plan copies without a failure.
    for (const QString& row : before.bat2)
        QVERIFY(QFile::remove(row));
    QTest::mouseClick(f.ui.Command4, Qt::LeftButton);
    QCOMPARE(findPr()->Label1()->text(), progress(4, 4, 0));
    QVERIFY(closeAndCompare(f, before));
}

// Names that are not UTF-8 (differing only in those bytes, beside the valid name they would
// read as if the bytes were replaced), with line ends, or of the full 255 bytes: every file is
// listed once, copied byte for byte to its planned name, and each row of the mapping list file
// holds the bytes of the names on disk.
void TestStart::namesExactlyAsOnDisk()
{
    const QList<QByteArray> names {
        "x\xFF.txt",
        "x\xFE.txt",
        "x\xEF\xBF\xBD.txt",
        "x\xFF\xFE.txt",
        "line\nbreak.txt",
        "cr\r\nlf.txt",
        QByteArray(251, 'n') + ".txt",
        QByteArray(254, '\xD1') + "\xFF",  // 255 bytes, none of them valid UTF-8 on its own
    };
    ByteNamedTempDir dir;
    const QByteArray in = dir.bytes("in");
    QVERIFY(QDir().mkdir(dir.filePath("in")));
    for (const QByteArray& name : names)
        QVERIFY2(writeFileBytes(in + '/' + name, "content of " + name), name.toHex().constData());
    const QString out = dir.filePath("out");
    MainFixture f;
    f.pickSource(dir.filePath("in"));
    f.pickDestination(out);
    f.create();
    QCOMPARE(f.commands(), kPlanBuilt);
    QCOMPARE(f.ui.Bat1->count(), names.size());
    QTest::mouseClick(f.ui.Command4, Qt::LeftButton);
    QCOMPARE(findPr()->Label1()->text(), progress(names.size(), names.size(), 0));
    // The plan's own name is not UTF-8 either.
    const QString plan = dir.filePath("plan") + QChar(char16_t(0xDCFF)) + ".txt";
    f.dialogs.files.fileAnswers.append(FakeFileDialogSystem::FileAnswer::chosen(plan));
    QTest::mouseClick(f.ui.Command3, Qt::LeftButton);
    QVERIFY(f.messages.shown.isEmpty());

    // Each copy tells by its content which name it came from.
    QByteArray expected;
    QSet<QByteArray> copied;
    for (int i = 0; i < names.size(); ++i) {
        const QString destination = f.ui.Bat2->row(i);
        const QByteArray content = readFile(destination);
        QVERIFY2(content.startsWith("content of "), qPrintable(destination));
        const QByteArray name = content.mid(11);
        QVERIFY(names.contains(name));
        copied.insert(name);
        expected += in + '/' + name + " -> " + QFile::encodeName(destination) + "\r\n";
    }
    QCOMPARE(copied.size(), names.size());
    QCOMPARE(readFileBytes(dir.bytes("plan\xFF.txt")), expected);
}

// In a single-byte locale names follow its code set: the folder typed in Cyrillic is made in
// that code set, files named in it and in UTF-8 are listed (in that code set's reading), copied,
// and keyed with the bytes on disk, so every path the key names is there.
void TestStart::namesInTheLocaleCodeSet()
{
    LocaleScope locale("ru_RU.CP1251");
    if (!locale.ok())
        QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
    const QByteArray cp1251Name = "\xD4\xEE\xF2\xEE.bmp";  // "Фото.bmp"
    const QByteArray utf8Name = QStringLiteral("Фото.bmp").toUtf8();
    const QByteArray undefinedByte = "x\x98.txt";  // 0x98 has no letter in CP1251
    const QList<QByteArray> names {cp1251Name, utf8Name, undefinedByte};
    ByteNamedTempDir dir;
    const QByteArray in = dir.bytes("in");
    QVERIFY(QDir().mkdir(dir.filePath("in")));
    for (const QByteArray& name : names)
        QVERIFY(writeFileBytes(in + '/' + name, "content of " + name));

    MainFixture f;
    f.pickSource(dir.filePath("in"));
    QStringList listed = f.rows(f.ui.Bat1);
    listed.sort();
    QStringList expected {dir.filePath(QStringLiteral("in/Фото.bmp")),
                          dir.filePath(QStringLiteral("in/\u0420\u00A4\u0420\u0455\u0421\u201A"
                                                      "\u0420\u0455.bmp")),
                          dir.filePath("in/x") + QChar(char16_t(0xDC98)) + ".txt"};
    expected.sort();
    QCOMPARE(listed, expected);

    f.ui.FolCon->selectAll();
    f.ui.FolCon->insert(dir.filePath(QStringLiteral("выход")));  // as typed
    f.create();
    QCOMPARE(f.commands(), kPlanBuilt);
    struct stat st;
    QCOMPARE(::stat(dir.bytes("\xE2\xFB\xF5\xEE\xE4").constData(), &st), 0);  // "выход"
    QVERIFY(S_ISDIR(st.st_mode));
    QVERIFY(::stat(dir.bytes(QStringLiteral("выход").toUtf8()).constData(), &st) != 0);

    while (pr* earlier = findPr())  // left open by an earlier test
        earlier->hide();
    QTest::mouseClick(f.ui.Command4, Qt::LeftButton);
    QCOMPARE(findPr()->Label1()->text(), progress(names.size(), names.size(), 0));
    f.dialogs.files.fileAnswers.append(
        FakeFileDialogSystem::FileAnswer::chosen(dir.filePath(QStringLiteral("ключ.txt"))));
    QTest::mouseClick(f.ui.Command3, Qt::LeftButton);
    QVERIFY(f.messages.shown.isEmpty());

    // Every row of the key names a source and its copy as they are on disk.
    const QByteArray key = readFileBytes(dir.bytes("\xEA\xEB\xFE\xF7.txt"));  // "ключ.txt"
    QVERIFY(key.endsWith("\r\n"));
    const QList<QByteArray> lines = key.chopped(2).split('\n');
    QCOMPARE(lines.size(), names.size());
    QSet<QByteArray> sources;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> paths = line.chopped(line.endsWith('\r') ? 1 : 0).split(' ');
        QCOMPARE(paths.size(), 3);
        QCOMPARE(paths[1], QByteArray("->"));
        QVERIFY2(paths[0].startsWith(in + '/'), paths[0].constData());
        const QByteArray name = paths[0].mid(in.size() + 1);
        QVERIFY(names.contains(name));
        sources.insert(name);
        QCOMPARE(readFileBytes(paths[0]), "content of " + name);
        QVERIFY(paths[2].startsWith(dir.bytes("\xE2\xFB\xF5\xEE\xE4/")));
        QCOMPARE(readFileBytes(paths[2]), "content of " + name);
    }
    QCOMPARE(sources.size(), names.size());
}

QTEST_MAIN(TestStart)
#include "test_start.moc"
