// Reading a key: the round trip with Save's own writer over real folders with odd names, the
// splitting rules, and keys that are refused.
#include "file_helpers.h"
#include "key_fixture.h"
#include "locale_scope.h"

#include "fake_busy_pointer.h"
#include "fake_message_boxes.h"
#include "fixed_list_metrics.h"
#include "job/mapping_list_file.h"
#include "job/plan_generator.h"
#include "job/source_list_command.h"
#include "key/key_check.h"
#include "key/key_error.h"
#include "key/key_file.h"
#include "key/key_list.h"
#include "platform/narrow_text.h"
#include "platform/path_bytes.h"
#include "platform/posix_file_system.h"
#include "string_plan_list.h"

#include <QTest>

#include <algorithm>
#include <sys/stat.h>

using Bytes = QList<QByteArray>;

// Checks that a key's bytes can be cut back into pairs of source and copy even though " -> " and
// line breaks may also stand inside the names. The round trip makes real folders, writes one key
// over them and passes that key through the reader, list, unblind and check in that order, with
// the copies made only before check. The splitting and refusal tests make no files: they hand
// literal bytes to the parser and compare the rows or the message. The last test supplies its own
// answer to which folders exist, to show how an ambiguous row is settled.
class TestKeyFile : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void splitting_data();
    void splitting();
    void refused_data();
    void refused();
    void folderOnDiskDecides();
};

// Each row pairs names as raw bytes on disk with the text list must print for them, in the same
// order, because the test finds the expected text by the name's index.
void TestKeyFile::roundTrip_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<Bytes>("names");  // as on disk
    QTest::addColumn<Bytes>("shown");  // as list writes them (UTF-8, other bytes as they are)
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("shownFolder");

    // 127 letters of two bytes and one of one byte make 255, the longest file name Linux file
    // systems commonly take.
    const QByteArray longUtf8 = QByteArray("я").repeated(127) + 'z';  // 255 bytes
    const Bytes utf8Names {"a b.jpg",  "Кириллица.png", "x -> y.txt",    "cr\r\nlf",
                           "lone\nlf", "\xff\xfe bad",  "100%41 %z.txt", longUtf8};
    // Bytes that are not UTF-8 as "%" and two hex digits, and a "%" before two hex digits as
    // "%25", so that they read back.
    const Bytes utf8Shown {"a b.jpg",  "Кириллица.png", "x -> y.txt",      "cr\r\nlf",
                           "lone\nlf", "%FF%FE bad",    "100%2541 %z.txt", longUtf8};
    // The folder holds both an arrow and a byte that is not UTF-8, so every row of this key has an
    // arrow too many and a byte to be written as %FF.
    QTest::newRow("UTF-8") << QByteArray("C.UTF-8") << utf8Names << utf8Shown
                           << QByteArray("out -> там\xff") << QByteArray("out -> там%FF");

    // Here each letter is one byte, so a name of 255 bytes holds 255 letters and becomes 510 bytes
    // in list's UTF-8.
    const QByteArray long1251(255, '\xff');  // "я" 255 times
    // The names are CP1251 bytes but the expected text is UTF-8. Byte 98 has no letter in CP1251,
    // so it is shown as %98.
    QTest::newRow("CP1251")
        << QByteArray("ru_RU.CP1251")
        << Bytes {"\xf4\xe0\xe9\xeb.txt", "x -> y.txt", "cr\r\nlf", "lone\nlf", "\x98odd", long1251}
        << Bytes {"файл.txt", "x -> y.txt", "cr\r\nlf",
                  "lone\nlf", "%98odd",     QByteArray("я").repeated(255)}
        << QByteArray("out -> \xef\xe0\xef\xea\xe0") << QByteArray("out -> папка");
}

// Save writes the key for a plan whose sources the program listed itself; list gives every row
// back exactly, and check passes on exact copies.
void TestKeyFile::roundTrip()
{
    QFETCH(QByteArray, locale);
    QFETCH(Bytes, names);
    QFETCH(Bytes, shown);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, shownFolder);
    // Set before any path is decoded, and kept to the end of the test, so that writing and reading
    // the key see the same code set.
    const LocaleScope scope(locale.constData());
    if (!scope.ok())
        QSKIP("The locale is not installed here");

    ByteNamedTempDir root;
    // The source folder has an arrow as well. With the file "x -> y.txt" a line then holds four:
    // one in this folder, one in the name, the real separator, and one in the copies' folder. Only
    // the third may split the row.
    const QByteArray in = root.bytes("in -> src");
    const QByteArray out = root.bytes(folder);
    QCOMPARE(::mkdir(in.constData(), 0755), 0);
    QCOMPARE(::mkdir(out.constData(), 0755), 0);
    // The contents differ in one digit and have the same length, so a copy paired with the wrong
    // source cannot pass as exact by its size.
    for (qsizetype i = 0; i < names.size(); ++i)
        QVERIFY(writeFileBytes(in + '/' + names[i], "content " + QByteArray::number(i)));

    StringPlanList bat1;
    StringPlanList bat2;
    PosixFileSystem fs;
    FakeMessageBoxes messages;
    FakeBusyPointer pointer;
    const FixedListMetrics metrics;
    QVERIFY(
        SourceListCommand(bat1, fs, messages, pointer).run(PathBytes::decode(in), metrics, [] {}));
    // Every odd name must be listed, or the later comparisons would cover fewer rows than the
    // names given.
    QCOMPARE(bat1.count(), names.size());
    const QString folderText = NarrowText::decodePath(out);
    const int n = bat1.count();
    // Numbers run down while rows run up: with 8 names row 0 gets 0007.jpg and row 7 gets
    // 0000.jpg. A reader that took the row's position for the copy's number would fail.
    for (int i = 0; i < n; ++i)
        bat2.append(PlanGenerator::destinationRow(folderText, n - 1 - i, QStringLiteral("jpg")));
    const QByteArray keyPath = root.bytes("key.txt");
    MappingListFile::write(fs, PathBytes::decode(keyPath), bat1, bat2);

    const KeyFile key = KeyFile::read(keyPath);
    QCOMPARE(key.rows().size(), n);
    // The folder comes back as raw bytes, arrow included, not as the text list shows.
    QCOMPARE(key.folder(), out);
    QCOMPARE(key.extension(), QByteArray("jpg"));
    Bytes sources;
    for (int i = 0; i < n; ++i) {
        const KeyRow& row = key.rows()[i];
        QCOMPARE(row.copy,
                 out + '/' + QByteArray::number(n - 1 - i).rightJustified(4, '0') + ".jpg");
        sources.append(row.source);
    }
    Bytes expected;
    for (const QByteArray& name : names)
        expected.append(in + '/' + name);
    // The order in which the folder was listed is not part of the test, so both sides are sorted
    // and compared as sets of paths.
    std::sort(sources.begin(), sources.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(sources, expected);

    // list: the same rows in the same order, as UTF-8 text.
    const KeyRun listed = runKey({"list", keyPath});
    QCOMPARE(listed.status, 0);
    const QList<Bytes> table = readCsv(listed.out);
    QCOMPARE(table.size(), n + 1);
    QCOMPARE(table[0], (Bytes {"number", "copy", "source"}));
    Bytes shownSources;
    for (int i = 0; i < n; ++i) {
        const QByteArray digits = QByteArray::number(n - 1 - i).rightJustified(4, '0');
        QCOMPARE(table[i + 1][0], digits);
        QCOMPARE(table[i + 1][1], root.bytes(shownFolder) + '/' + digits + ".jpg");
        shownSources.append(table[i + 1][2]);
        // Cuts the folder and its slash off the source to find which name this row holds. An
        // unknown name gives an index past the end, for which value() returns an empty text, and
        // the comparison below fails.
        const qsizetype name =
            std::find(names.cbegin(), names.cend(), key.rows()[i].source.mid(in.size() + 1)) -
            names.cbegin();
        QCOMPARE(table[i + 1][2], root.bytes("in -> src/") + shown.value(name));
    }

    // unblind: list's table, joined to the key by its copies, gets the same sources again.
    QVERIFY(writeFileBytes(root.bytes("listed.csv"), listed.out));
    const KeyRun joined =
        runKey({"unblind", keyPath, root.bytes("listed.csv"), "--column", "copy"});
    QVERIFY2(joined.status == 0, joined.err.constData());
    const QList<Bytes> rejoined = readCsv(joined.out);
    QCOMPARE(rejoined.size(), n + 1);
    // The table already has a "source" column, so the one unblind adds beside "copy" is named
    // "source_2". Columns 2 and 3 are therefore the joined source and the listed one, and must
    // agree in each row.
    QCOMPARE(rejoined[0], (Bytes {"number", "copy", "source_2", "source"}));
    for (int i = 1; i <= n; ++i)
        QCOMPARE(rejoined[i][2], rejoined[i][3]);

    // check: exact copies pass, and nothing is printed for them.
    for (const KeyRow& row : key.rows())
        QVERIFY(copyBytes(row.source, row.copy));
    // Called directly first, for the counts and lists that the printed summary does not show one
    // by one. The copies' folder holds nothing but the copies, so no entry may be reported as
    // unnamed.
    const CheckReport report = KeyCheck::run(key);
    QCOMPARE(report.exact, n);
    QVERIFY(report.faults.isEmpty());
    QVERIFY(report.unnamed.isEmpty());
    const KeyRun checked = runKey({"check", keyPath});
    QCOMPARE(checked.status, 0);
    QCOMPARE(checked.out,
             QByteArray::number(n) + " rows: " + QByteArray::number(n) + " exact, 0 failed\n");
}

// Rows are expected as a flat list, source then copy, so a cut at the wrong arrow shows up in two
// neighbouring entries.
void TestKeyFile::splitting_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Bytes>("rows");  // source, copy, source, copy...

    QTest::newRow("two rows") << QByteArray("/i/a -> /o/0001.jpg\r\n/i/b -> /o/0000.jpg")
                              << Bytes {"/i/a", "/o/0001.jpg", "/i/b", "/o/0000.jpg"};
    QTest::newRow("a closing line break")
        << QByteArray("/i/a -> /o/0001.jpg\r\n/i/b -> /o/0000.jpg\r\n")
        << Bytes {"/i/a", "/o/0001.jpg", "/i/b", "/o/0000.jpg"};
    QTest::newRow("LF line ends") << QByteArray("/i/a -> /o/0001.jpg\n/i/b -> /o/0000.jpg")
                                  << Bytes {"/i/a", "/o/0001.jpg", "/i/b", "/o/0000.jpg"};
    // A line that does not end in a copy's path belongs to the source that goes on in the next
    // line: "/i/a" is joined to "b", with its own kind of line break kept.
    QTest::newRow("line breaks in sources")
        << QByteArray("/i/a\r\nb -> /o/0001.jpg\r\n/i/c\nd -> /o/0000.jpg")
        << Bytes {"/i/a\r\nb", "/o/0001.jpg", "/i/c\nd", "/o/0000.jpg"};
    // A copy's path in the middle of a line, here before " y", ends nothing. A source may also be
    // the very path that another row has as its copy.
    QTest::newRow("a copy's line in a source")
        << QByteArray("/i/x -> /o/0001.jpg y -> /o/0000.jpg\r\n/o/0000.jpg -> /o/0001.jpg")
        << Bytes {"/i/x -> /o/0001.jpg y", "/o/0000.jpg", "/o/0000.jpg", "/o/0001.jpg"};
    QTest::newRow("arrows in a source and the folder")
        << QByteArray("/i/a -> b -> /o -> p/0000.jpg\r\n/i/c -> /o -> p/0001.jpg")
        << Bytes {"/i/a -> b", "/o -> p/0000.jpg", "/i/c", "/o -> p/0001.jpg"};
    // Folder "p" would fit both lines too, with sources ending in " -> /o". The longer shared
    // folder, "/o -> p", is the reading expected.
    QTest::newRow("arrows in the folder and every source")
        << QByteArray("/i/a -> /o -> p/0000.x\r\n/i/b -> /o -> p/0001.x")
        << Bytes {"/i/a", "/o -> p/0000.x", "/i/b", "/o -> p/0001.x"};
    // The dot after the four digits is required even when nothing follows it; without the dot the
    // same name is refused.
    QTest::newRow("an empty extension")
        << QByteArray("/i/a -> /o/0000.") << Bytes {"/i/a", "/o/0000."};
    QTest::newRow("dots and blanks in the extension")
        << QByteArray("/i/a.b -> /o/0000..tar gz\r\n/i/c -> /o/0001..tar gz")
        << Bytes {"/i/a.b", "/o/0000..tar gz", "/i/c", "/o/0001..tar gz"};
}

void TestKeyFile::splitting()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Bytes, rows);
    const KeyFile key = KeyFile::parse(bytes);
    Bytes got;
    for (const KeyRow& row : key.rows())
        got << row.source << row.copy;
    QCOMPARE(got, rows);
}

// The message is a part of the expected text, enough to tell the reasons apart and to pin the line
// number where there is one.
void TestKeyFile::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << QByteArray() << QStringLiteral("The key is empty");
    // The zero byte is added on its own because a QByteArray made from a literal ends at the first
    // zero.
    QTest::newRow("binary") << QByteArray("/i/a -> /o/0000.jpg\r\n\x01") + '\0' + "\x02"
                            << QStringLiteral("line 2 holds binary data");
    QTest::newRow("no arrow") << QByteArray("hello world\r\n") << QStringLiteral("no line holds");
    QTest::newRow("empty line in the middle")
        << QByteArray("/i/a -> /o/0000.jpg\r\n\r\n/i/b -> /o/0001.jpg")
        << QStringLiteral("Line 2 is empty");
    QTest::newRow("empty line at the end")
        << QByteArray("/i/a -> /o/0000.jpg\r\n\r\n") << QStringLiteral("Line 2 is empty");
    QTest::newRow("not a copy's name")
        << QByteArray("/i/a -> /o/a.jpg") << QStringLiteral("line 1 does not end in the name");
    QTest::newRow("four digits at the very end")
        << QByteArray("/i/a -> /o/0000") << QStringLiteral("line 1 does not end in the name");
    QTest::newRow("two folders") << QByteArray("/i/a -> /o/0000.jpg\r\n/i/b -> /p/0001.jpg")
                                 << QStringLiteral("Line 1 does not end in a copy");
    QTest::newRow("two extensions") << QByteArray("/i/a -> /o/0000.png\r\n/i/b -> /o/0001.jpg")
                                    << QStringLiteral("Line 1 does not end in a copy");
    QTest::newRow("one copy twice") << QByteArray("/i/a -> /o/0000.jpg\r\n/i/b -> /o/0000.jpg")
                                    << QStringLiteral("Lines 1 and 2 name the same copy");
    QTest::newRow("no source") << QByteArray(" -> /o/0000.jpg")
                               << QStringLiteral("Line 1 has no source");
    // Either "/i/a" goes to folder "/x -> /o" or "/i/a -> /x" goes to "/o", and there is no second
    // row to decide between them.
    QTest::newRow("one row, two readings") << QByteArray("/i/a -> /x -> /o/0000.jpg")
                                           << QStringLiteral("Line 1 can be split in more than");
}

void TestKeyFile::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        KeyFile::parse(bytes);
        // Reached only when nothing was thrown; without it a key wrongly accepted would pass the
        // test.
        QFAIL("The key was read");
    } catch (const KeyError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

// One row with " -> " in its source and in the folder: the folder on disk decides.
void TestKeyFile::folderOnDiskDecides()
{
    const QByteArray bytes("/i/a -> /x -> /o/0000.jpg");
    // The function given here replaces a look at the disk. It accepts just one of the two possible
    // folders, so the source must be what is left before it.
    const KeyFile key =
        KeyFile::parse(bytes, [](const QByteArray& folder) { return folder == "/x -> /o"; });
    QCOMPARE(key.rows().front().source, QByteArray("/i/a"));
    // The same bytes with the other folder accepted: the first arrow now belongs to the source.
    const KeyFile other =
        KeyFile::parse(bytes, [](const QByteArray& folder) { return folder == "/o"; });
    QCOMPARE(other.rows().front().source, QByteArray("/i/a -> /x"));
}

QTEST_GUILESS_MAIN(TestKeyFile)
#include "test_key_file.moc"
