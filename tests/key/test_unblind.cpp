// unblind: the table comes back with a "source" column after the copies' names and every other
// byte as it was; tables made by a real spreadsheet program; columns that cannot be chosen.
#include "file_helpers.h"
#include "key_fixture.h"
#include "locale_scope.h"

#include "key/key_error.h"
#include "key/key_file.h"
#include "key/sheet_file.h"
#include "key/unblind.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>

using Bytes = QList<QByteArray>;

namespace {

// Sources that need quoting in a CSV field; copies numbered 42, 7, 0 and 100.
const QByteArray kKey("/in/a,b.jpg -> /out/0042.jpg\r\n"
                      "/in/say \"hi\".jpg -> /out/0007.jpg\r\n"
                      "/in/plain;x.jpg -> /out/0000.jpg\r\n"
                      "/in/tab\there.jpg -> /out/0100.jpg");

// A text as a spreadsheet's "Unicode text" saves it: UTF-16 with its byte-order mark.
QByteArray utf16(const QString& text, QStringConverter::Encoding encoding)
{
    // The encoder writes no byte-order mark with its default flags, so the mark is put in front by
    // hand.
    QStringEncoder encode(encoding);
    // The mark is U+FEFF in the byte order of the text that follows it: FF FE for little-endian,
    // FE FF for big-endian. A mismatch with the encoder would make a reader swap the bytes of each
    // character.
    const QByteArray mark =
        encoding == QStringConverter::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    return mark + QByteArray(encode(text));
}

}  // namespace

// Data-driven tests: a slot ending in _data fills the rows and QtTest runs the slot of the same
// name once for each row. tables() calls Unblind::run directly on bytes in memory; the other tests
// go through runKey with files in a temporary directory of their own, so no state passes from one
// test to another.
class TestUnblind : public QObject {
    Q_OBJECT
private slots:
    void tables_data();
    void tables();
    void localeCodeSet_data();
    void localeCodeSet();
    void columnChoice_data();
    void columnChoice();
    void spreadsheet_data();
    void spreadsheet();
    void workbook_data();
    void workbook();
    void workbookWithTextInCells();
};

// Each expected table is written out by hand as the input plus one field per row, so a change to
// any other byte, such as quoting, line breaks or the mark, fails the comparison.
void TestUnblind::tables_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QList<int>>("unmatched");  // lines

    // Each row names a copy in a different form: with extension, bare number, padded number, full
    // path, path without extension, and "42.jpg" with its zeros gone. With a comma as separator
    // only the sources holding a comma or a quote are quoted, and inner quotes are doubled; the
    // semicolon and the tab ("\there" is a tab and "here") stay bare.
    QTest::newRow("comma, CR LF, every form of a name")
        << QByteArray("name,score\r\n0042.jpg,5\r\n7,3\r\n0000,2\r\n/out/0100.jpg,1\r\n"
                      "/out/0007,4\r\n42.jpg,6\r\n")
        << QByteArray("name,source,score\r\n0042.jpg,\"/in/a,b.jpg\",5\r\n"
                      "7,\"/in/say \"\"hi\"\".jpg\",3\r\n0000,/in/plain;x.jpg,2\r\n"
                      "/out/0100.jpg,/in/tab\there.jpg,1\r\n"
                      "/out/0007,\"/in/say \"\"hi\"\".jpg\",4\r\n42.jpg,\"/in/a,b.jpg\",6\r\n")
        << QList<int>();
    // Names are in the second column here, so the source goes between it and the note. Quoting
    // follows the table's own separator: "/in/a,b.jpg" stays bare because a comma means nothing in
    // this table. The note with a semicolon and a line break inside its quotes is one field, and
    // "0007" keeps the quotes it came with.
    QTest::newRow("semicolon, LF, quoted fields")
        << QByteArray("score;name;note\n5;42;\"a;b\nc\"\n3;\"0007\";x\n")
        << QByteArray("score;name;source;note\n5;42;/in/a,b.jpg;\"a;b\nc\"\n"
                      "3;\"0007\";\"/in/say \"\"hi\"\".jpg\";x\n")
        << QList<int>();
    // The mark stays the first thing in the file and is not taken as part of the first header.
    // With a tab as separator the source that holds a tab is now the one to be quoted. The last
    // row ends without a line break and must still end so.
    QTest::newRow("tab, byte-order mark, no closing line break")
        << QByteArray("\xEF\xBB\xBFname\tscore\r\n0000\t1\r\n100\t2")
        << QByteArray("\xEF\xBB\xBFname\tsource\tscore\r\n0000\t/in/plain;x.jpg\t1\r\n"
                      "100\t\"/in/tab\there.jpg\"\t2")
        << QList<int>();
    // The quoted part and the bytes after it make one value: "00" and 42 read as 0042, which is
    // copy 42. The field itself is written back as it stood, not requoted.
    QTest::newRow("bytes after a closing quote")
        << QByteArray("name,score\n\"00\"42,1\n")
        << QByteArray("name,source,score\n\"00\"42,\"/in/a,b.jpg\",1\n") << QList<int>();
    // The first row already names a copy (42), so it is treated as data and gets that copy's
    // source; no row receives the word "source".
    QTest::newRow("no header") << QByteArray("42,5\n7,3\n")
                               << QByteArray(
                                      "42,\"/in/a,b.jpg\",5\n7,\"/in/say \"\"hi\"\".jpg\",3\n")
                               << QList<int>();
    // The result must come back in the byte order it arrived in, with its mark, so the inserted
    // ASCII header and sources have to be encoded as UTF-16 too.
    for (const auto& [name, encoding] : {std::pair {"UTF-16 LE", QStringConverter::Utf16LE},
                                         std::pair {"UTF-16 BE", QStringConverter::Utf16BE}}) {
        QTest::newRow(name) << utf16(QStringLiteral("имя\tоценка\r\n0042\t5\r\n7\t3\r\n"), encoding)
                            << utf16(QStringLiteral("имя\tsource\tоценка\r\n0042\t/in/a,b.jpg\t5"
                                                    "\r\n7\t\"/in/say \"\"hi\"\".jpg\"\t3\r\n"),
                                     encoding)
                            << QList<int>();
    }
    QTest::newRow("names of no copy, blank rows")
        << QByteArray("name,score\n42,1\n9999,2\n,\n\n,3\n0042.png,4\n")
        << QByteArray("name,source,score\n42,\"/in/a,b.jpg\",1\n9999,,2\n,,\n\n,,3\n0042.png,,4\n")
        << QList<int> {3, 6, 7};
}

void TestUnblind::tables()
{
    QFETCH(QByteArray, table);
    QFETCH(QByteArray, expected);
    QFETCH(QList<int>, unmatched);
    const Unblind::Result result = Unblind::run(KeyFile::parse(kKey), table, std::nullopt);
    QCOMPARE(result.table, expected);
    QList<int> lines;
    // Only the line numbers are compared here; the wording of the report is checked through the
    // command line in columnChoice().
    for (const Unblind::Unmatched& u : result.unmatched)
        lines.append(u.line);
    QCOMPARE(lines, unmatched);
}

void TestUnblind::localeCodeSet_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QByteArray>("column");
    QTest::addColumn<QByteArray>("expected");

    // "имя;оценка" in CP1251: the source comes in the key's own bytes.
    QTest::newRow("CP1251 table") << QByteArray("\xe8\xec\xff;\xee\xf6\xe5\xed\xea\xe0\r\n0;5\r\n")
                                  << QByteArray("\xe8\xec\xff")
                                  << QByteArray("\xe8\xec\xff;source;\xee\xf6\xe5\xed\xea\xe0\r\n"
                                                "0;/in/\xf4\xe0\xe9\xeb.jpg;5\r\n");
    // The table's encoding decides the result's. The key's source and the --column value both
    // arrive in CP1251, so each has to be converted: the column to be found in the UTF-8 header,
    // the source to be written as UTF-8.
    QTest::newRow("UTF-8 table") << QByteArray("имя;оценка\r\n0;5\r\n")
                                 << QByteArray("\xe8\xec\xff")
                                 << QByteArray("имя;source;оценка\r\n0;/in/файл.jpg;5\r\n");
}

// A key in CP1251 (a Cyrillic source) joined to tables in CP1251 and in UTF-8; the column is
// named as the terminal types it, in the locale's code set.
void TestUnblind::localeCodeSet()
{
    QFETCH(QByteArray, table);
    QFETCH(QByteArray, column);
    QFETCH(QByteArray, expected);
    // The scope has to be in place before runKey, since the code set of the key and of the
    // arguments is taken from the locale, and it lasts until the end of the test.
    const LocaleScope scope("ru_RU.CP1251");
    if (!scope.ok())
        QSKIP("ru_RU.CP1251 is not installed here");
    ByteNamedTempDir dir;
    // These source bytes are not valid UTF-8, so the key can be read correctly only in the
    // locale's code set.
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), "/in/\xf4\xe0\xe9\xeb.jpg -> /out/0000.jpg"));
    QVERIFY(writeFileBytes(dir.bytes("table.csv"), table));
    const KeyRun run =
        runKey({"unblind", dir.bytes("key.txt"), dir.bytes("table.csv"), "--column", column});
    // The key has a single copy and the table names it, so nothing is left unmatched.
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, expected);
}

// Status 0 means the table was written, 1 that it was written although some name matches no copy,
// and 2 that nothing was written.
void TestUnblind::columnChoice_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<Bytes>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");  // or the message's start
    QTest::addColumn<QByteArray>("message");

    // Both columns hold two copies as bare numbers, 42 and 0 against 7 and 100. The table is
    // therefore a tie unless --column decides, and either choice leaves two of the four copies
    // missing.
    const QByteArray twoColumns("id,name\n42,7\n0,100\n");
    // Said for tables that name only some of the four copies.
    const QByteArray twoMissing("Copies of the key not in the table: 2 of 4.");
    // Choosing the last column puts the source at the end of each row.
    QTest::newRow("header") << twoColumns << Bytes {"--column", "name"} << 0
                            << QByteArray("id,name,source\n42,7,\"/in/say \"\"hi\"\".jpg\"\n"
                                          "0,100,/in/tab\there.jpg\n")
                            << twoMissing;
    // Columns are counted from 1, and the value may be joined to the option with an equals sign.
    QTest::newRow("number") << twoColumns << Bytes {"--column=1"} << 0
                            << QByteArray("id,source,name\n42,\"/in/a,b.jpg\",7\n"
                                          "0,/in/plain;x.jpg,100\n")
                            << twoMissing;
    // Column a names two copies and column b one, all with their zeros, so the larger count wins.
    QTest::newRow("most matches") << QByteArray("a,b\n0042,x\n0007,0100\n") << Bytes() << 0
                                  << QByteArray("a,source,b\n0042,\"/in/a,b.jpg\",x\n"
                                                "0007,\"/in/say \"\"hi\"\".jpg\",0100\n")
                                  << twoMissing;
    QTest::newRow("bare numbers in one column only")
        << QByteArray("a,b\n42,x\n7,y\n") << Bytes() << 0
        << QByteArray("a,source,b\n42,\"/in/a,b.jpg\",x\n7,\"/in/say \"\"hi\"\".jpg\",y\n")
        << twoMissing;
    // The scores name all four copies as bare numbers, the names three with a typo in the fourth.
    QTest::newRow("full names with a typo beside scores")
        << QByteArray("copy,score\n0042.jpg,7\n0007.jpg,0\n0000.jpg,42\n0033.jpg,100\n") << Bytes()
        << 1
        << QByteArray("copy,source,score\n0042.jpg,\"/in/a,b.jpg\",7\n"
                      "0007.jpg,\"/in/say \"\"hi\"\".jpg\",0\n0000.jpg,/in/plain;x.jpg,42\n"
                      "0033.jpg,,100\n")
        << QByteArray(":5: \"0033.jpg\" names no copy of the key");
    // Column a again leads by two copies to one, but both columns hold only bare numbers, which
    // might as well be scores. The count does not settle it then, and the table is refused, unlike
    // the padded names under "most matches".
    QTest::newRow("bare numbers in two columns")
        << QByteArray("a,b\n42,x\n7,100\n") << Bytes() << 2 << QByteArray()
        << QByteArray("Columns 1 (\"a\") and 2 (\"b\") both hold numbers of copies");
    // A full name and a full path are equally good forms. With one match each there is nothing to
    // prefer, even though both point to the same copy.
    QTest::newRow("full names in two columns")
        << QByteArray("name,path\n0042.jpg,/out/0042.jpg\n") << Bytes() << 2 << QByteArray()
        << QByteArray("Columns 1 (\"name\") and 2 (\"path\") both hold 1 names");
    // All three scores are 7, a number of a copy, but bare numbers do not compete with names that
    // carry an extension. Copies 42, 7 and 0 are named, which leaves 100 as the one missing.
    QTest::newRow("scores that are numbers of copies too")
        << QByteArray("name,score\n42.jpg,7\n7.jpg,7\n0.jpg,7\n") << Bytes() << 0
        << QByteArray("name,source,score\n42.jpg,\"/in/a,b.jpg\",7\n"
                      "7.jpg,\"/in/say \"\"hi\"\".jpg\",7\n0.jpg,/in/plain;x.jpg,7\n")
        << QByteArray("Copies of the key not in the table: 1 of 4.");
    // The missing copies are listed in the order of the key's lines (7, 0, 100), not by number,
    // with the count after them. Missing copies alone leave the status at 0.
    QTest::newRow("copies nobody scored, listed")
        << QByteArray("name,score\n42,5\n") << Bytes {"--missing"} << 0
        << QByteArray("name,source,score\n42,\"/in/a,b.jpg\",5\n")
        << QByteArray("/out/0007.jpg: not in the table\n/out/0000.jpg: not in the table\n"
                      "/out/0100.jpg: not in the table\n"
                      "Copies of the key not in the table: 3 of 4.\n");
    // Both "source" and "source_2" are taken, so the new header is the next free one, "source_3".
    // The existing columns keep their names and only move right.
    QTest::newRow("a header that holds source already")
        << QByteArray("name,source,source_2\n42,x,y\n") << Bytes() << 0
        << QByteArray("name,source_3,source,source_2\n42,\"/in/a,b.jpg\",x,y\n")
        << QByteArray("3 of 4");
    // An explicit --column is obeyed even when another column fits better. Score 1 names no copy,
    // so its source is empty and the status is 1; 7 and 0 name two copies against three in the
    // first column, which brings the warning.
    QTest::newRow("scores given as --column")
        << QByteArray("copy,score\n0042.jpg,1\n0007.jpg,7\n0000.jpg,0\n")
        << Bytes {"--column", "score"} << 1
        << QByteArray("copy,score,source\n0042.jpg,1,\n0007.jpg,7,\"/in/say \"\"hi\"\".jpg\"\n"
                      "0000.jpg,0,/in/plain;x.jpg\n")
        << QByteArray("column 1 (\"copy\") names 3 copies of the key, more than the 2 the "
                      "given --column names");
    QTest::newRow("tie") << twoColumns << Bytes() << 2 << QByteArray()
                         << QByteArray("Columns 1 (\"id\") and 2 (\"name\") both hold");
    QTest::newRow("no column matches") << QByteArray("a,b\nx,y\n") << Bytes() << 2 << QByteArray()
                                       << QByteArray("No column of the table");
    QTest::newRow("--column names nothing")
        << twoColumns << Bytes {"--column", "score"} << 2 << QByteArray()
        << QByteArray("The table has no column \"score\"");
    // The value is neither a header nor a number within the two columns.
    QTest::newRow("--column past the last")
        << twoColumns << Bytes {"--column", "3"} << 2 << QByteArray()
        << QByteArray("The table has no column \"3\"");
    // The quote opened on the second line runs to the end of the table, so where the field ends
    // cannot be known and the table is refused.
    QTest::newRow("unclosed quote")
        << QByteArray("name\n\"42\n") << Bytes() << 2 << QByteArray() << QByteArray("never closed");
}

// Through the command line, into a file: a column that cannot be chosen writes nothing; a
// name of no copy is reported and the rest written.
void TestUnblind::columnChoice()
{
    QFETCH(QByteArray, table);
    QFETCH(Bytes, options);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, message);
    ByteNamedTempDir dir;
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    QVERIFY(writeFileBytes(dir.bytes("table.csv"), table));
    const QByteArray result = dir.bytes("result.csv");
    // The row's options go after the fixed arguments; a row without options leaves the choice of
    // column to the program.
    const KeyRun run =
        runKey(Bytes {"unblind", dir.bytes("key.txt"), dir.bytes("table.csv"), "--output", result} +
               options);
    QCOMPARE(run.status, status);
    // With --output the table goes to the file alone, so standard output stays empty whatever the
    // status.
    QVERIFY(run.out.isEmpty());
    if (status == 2)
        QVERIFY(!QFileInfo::exists(QFile::decodeName(result)));
    else
        QCOMPARE(readFileBytes(result), output);
    if (message.isEmpty())
        QVERIFY2(run.err.isEmpty(), run.err.constData());
    else
        QVERIFY2(run.err.contains(message), run.err.constData());
    // The key and the table make two files and the result a third. Hidden files are counted too,
    // so a temporary file left behind under a dotted name would fail here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), status == 2 ? 2 : 3);
}

void TestUnblind::spreadsheet_data()
{
    QTest::addColumn<QByteArray>("separator");
    QTest::newRow("comma") << QByteArray(",");
    QTest::newRow("semicolon") << QByteArray(";");
}

// Names typed into a real spreadsheet in each form ("0042" and "0000" lose their zeros there),
// exported in its CSV dialects, unblinded, and opened again with the column in place.
void TestUnblind::spreadsheet()
{
    QFETCH(QByteArray, separator);
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (ssconvert.isEmpty())
        QSKIP("ssconvert (gnumeric) is not installed");
    ByteNamedTempDir dir;
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    // The note holds both separators and a line break, so it needs quotes in either dialect. The
    // scores 1 to 5 are no copies' numbers, so the name column can be chosen without --column.
    QVERIFY(writeFileBytes(dir.bytes("typed.csv"),
                           "name,score,note\r\n0042.jpg,5,\"a,b;\nc\"\r\n0007,3,x\r\n42,2,y\r\n"
                           "0000,1,z\r\n/out/0100.jpg,4,w\r\n"));
    // The lambda must return void, because QVERIFY leaves it with a bare return when a check
    // fails.
    const auto convert = [&](const QStringList& args) {
        QProcess p;
        p.start(ssconvert, args);
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 p.readAllStandardError().constData());
    };
    // The configurable text exporter is asked for by name, because the separator and the line
    // ending are options of it. The check below relies on the CR LF that eol=windows gives.
    convert({QStringLiteral("-T"), QStringLiteral("Gnumeric_stf:stf_assistant"),
             QStringLiteral("-O"),
             QStringLiteral("separator=%1 eol=windows").arg(QLatin1String(separator)),
             dir.filePath(QStringLiteral("typed.csv")), dir.filePath(QStringLiteral("sheet.csv"))});
    const QByteArray sheet = readFileBytes(dir.bytes("sheet.csv"));
    // Confirms that the spreadsheet really turned 0007 into 7; otherwise the test would not cover
    // names that lost their zeros.
    QVERIFY2(sheet.contains("\r\n7" + separator + "3" + separator),
             sheet.constData());  // zeros dropped

    const KeyRun run = runKey({"unblind", dir.bytes("key.txt"), dir.bytes("sheet.csv"), "--output",
                               dir.bytes("result.csv")});
    QVERIFY2(run.status == 0, run.err.constData());

    // No separator is passed this time: the spreadsheet has to make out the columns of the result
    // by itself.
    convert(
        {dir.filePath(QStringLiteral("result.csv")), dir.filePath(QStringLiteral("reopened.csv"))});
    const QList<Bytes> rows = readCsv(readFileBytes(dir.bytes("reopened.csv")));
    // A header and five rows: the line break inside the first note must not have split its row.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[0], (Bytes {"name", "source", "score", "note"}));
    // In the order of the typed rows; 0042.jpg and 42 are the same copy, so its source comes
    // twice.
    const Bytes sources {"/in/a,b.jpg", "/in/say \"hi\".jpg", "/in/a,b.jpg", "/in/plain;x.jpg",
                         "/in/tab\there.jpg"};
    for (int i = 1; i < rows.size(); ++i) {
        // Four fields show that the commas, semicolons and quotes inside the sources did not break
        // a row into more columns.
        QCOMPARE(rows[i].size(), 4);
        QCOMPARE(rows[i][1], sources[i - 1]);
    }
    QCOMPARE(rows[1][3], QByteArray("a,b;\nc"));
}

void TestUnblind::workbook_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("madeHere");  // by the spreadsheet program now, else checked in
    QTest::newRow("xlsx, made here") << QStringLiteral("xlsx") << true;
    QTest::newRow("ods, made here") << QStringLiteral("ods") << true;
    // The files checked in let the reading be tested where the office program is not installed.
    QTest::newRow("xlsx, checked in") << QStringLiteral("xlsx") << false;
    QTest::newRow("ods, checked in") << QStringLiteral("ods") << false;
}

// A workbook saved by a real spreadsheet program, read as it is: its first sheet or the one
// --sheet names; numbers as stored ("0007" shown, 7 stored), Cyrillic text, a note of two
// lines; a CSV table with the comma comes out.
void TestUnblind::workbook()
{
    QFETCH(QString, format);
    QFETCH(bool, madeHere);
    ByteNamedTempDir dir;
    // Both branches end with the workbook at this path: soffice names its output after scores.fods
    // with the new extension, and the other branch copies to the same name.
    const QString made = dir.filePath(QStringLiteral("scores.") + format);
    if (madeHere) {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("soffice (LibreOffice) is not installed");
        QProcess p;
        // A profile inside the temporary directory keeps the conversion apart from the user's
        // settings and from an instance already running, which could otherwise take over the call.
        p.start(soffice,
                {QStringLiteral("--headless"),
                 QStringLiteral("-env:UserInstallation=file://") + dir.path() +
                     QStringLiteral("/profile"),
                 QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), dir.path(),
                 QFINDTESTDATA("data/scores.fods")});
        QVERIFY(p.waitForFinished(120000));
        // Success is judged by the converted file being there; the exit code is not looked at.
        QVERIFY2(QFileInfo::exists(made), p.readAllStandardError().constData());
    } else {
        QVERIFY(QFile::copy(QFINDTESTDATA(QStringLiteral("data/scores.") + format), made));
    }
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    const QByteArray sheet = QFile::encodeName(made);

    const KeyRun first = runKey({"unblind", dir.bytes("key.txt"), sheet});
    QVERIFY2(first.status == 0, first.err.constData());
    // Every field is quoted and rows end in CR LF, while the break inside the note stays a single
    // LF. The fraction is written with a point.
    QCOMPARE(first.out,
             QByteArray("\"name\",\"source\",\"score\",\"note\"\r\n"
                        "\"0042.jpg\",\"/in/a,b.jpg\",\"5\",\"line one\nline two\"\r\n"
                        "\"7\",\"/in/say \"\"hi\"\".jpg\",\"3\",\"Кириллица\"\r\n"
                        "\"42\",\"/in/a,b.jpg\",\"2.5\",\"y\"\r\n"));
    const KeyRun second = runKey({"unblind", dir.bytes("key.txt"), sheet, "--sheet", "Второй"});
    QVERIFY2(second.status == 0, second.err.constData());
    QCOMPARE(second.out,
             QByteArray("\"copy\",\"source\",\"score\"\r\n"
                        "\"0100.jpg\",\"/in/tab\there.jpg\",\"1\"\r\n"));
    // --output *.xlsx: a workbook of the same values, as a spreadsheet program reads it.
    const QByteArray written = dir.bytes("unblinded.xlsx");
    const KeyRun toWorkbook = runKey({"unblind", dir.bytes("key.txt"), sheet, "--output", written});
    QVERIFY2(toWorkbook.status == 0, toWorkbook.err.constData());
    // The expected cells come from the CSV already compared with literal bytes above, so the
    // workbook and the CSV are held to the same values.
    const QList<QStringList> cells =
        SheetFile::read(readFileBytes(written), SheetFile::Format::Xlsx, std::nullopt);
    QCOMPARE(cells, Unblind::cells(first.out));
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    // A second reader independent of SheetFile. Its absence skips only this block: a QSKIP here
    // would also drop the missing-sheet check below.
    if (!ssconvert.isEmpty()) {
        QProcess p;
        p.start(ssconvert, {QFile::decodeName(written), dir.filePath(QStringLiteral("back.csv"))});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(readCsv(readFileBytes(dir.bytes("back.csv"))),
                 (QList<Bytes> {{"name", "source", "score", "note"},
                                {"0042.jpg", "/in/a,b.jpg", "5", "line one\nline two"},
                                {"7", "/in/say \"hi\".jpg", "3", "Кириллица"},
                                {"42", "/in/a,b.jpg", "2.5", "y"}}));
    }
    // An unknown sheet is an error, not a fall back to the first one, and the message lists the
    // names that can be given.
    const KeyRun none = runKey({"unblind", dir.bytes("key.txt"), sheet, "--sheet", "Third"});
    QCOMPARE(none.status, 2);
    QVERIFY2(none.err.contains("no sheet \"Third\"; its sheets are \"Scores\", \"Второй\""),
             none.err.constData());
}

// An .xlsx that keeps its text inside its cells (as gnumeric writes it) is refused: the import
// library would drop that text, and names with it, without a word.
void TestUnblind::workbookWithTextInCells()
{
    // gnumeric is needed to make the input itself, so without it there is nothing to test.
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (ssconvert.isEmpty())
        QSKIP("ssconvert (gnumeric) is not installed");
    ByteNamedTempDir dir;
    QVERIFY(writeFileBytes(dir.bytes("key.txt"), kKey));
    QVERIFY(writeFileBytes(dir.bytes("typed.csv"), "name,score\r\n0042.jpg,5\r\n"));
    QProcess p;
    p.start(
        ssconvert,
        {dir.filePath(QStringLiteral("typed.csv")), dir.filePath(QStringLiteral("sheet.xlsx"))});
    QVERIFY(p.waitForFinished(60000));
    const KeyRun run = runKey({"unblind", dir.bytes("key.txt"), dir.bytes("sheet.xlsx")});
    QCOMPARE(run.status, 2);
    // The refusal comes before any output, so no table with names missing can be taken for a
    // result.
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("keeps its text inside each cell"), run.err.constData());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestUnblind)
#include "test_unblind.moc"
