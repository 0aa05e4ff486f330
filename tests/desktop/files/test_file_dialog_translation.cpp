// The file dialogs' translations without a window: the record read as dialog settings, the
// filter list and its patterns, and the answer written back into the record.
#include "desktop/files/file_dialog_translation.h"
#include "platform/narrow_text.h"

#include <QTest>

#include <clocale>

using namespace FileDialogTranslation;

namespace {

// A byte string with its NULs, the literal's ending NUL aside.
template <qsizetype N>
QByteArray raw(const char (&text)[N])
{
    // The length is given because the constructor would otherwise stop at the first NUL. The array
    // size N counts the literal's own ending NUL: for two written NULs N is 3 and the result has 2
    // bytes. Do not put an octal digit straight after \0 in a row, as it would become part of the
    // escape.
    return QByteArray(text, N - 1);
}

// A file type as one text: "description=pattern,pattern".
QStringList asText(const QList<FileType>& types)
{
    // Plain strings make a failed comparison readable. A type without patterns comes out as its
    // description and a bare equals sign.
    QStringList text;
    for (const FileType& type : types)
        text << type.description + u'=' + type.patterns.join(u',');
    return text;
}

// The buffers are 255 bytes long whatever limits are passed, so what the code obeys is the
// record's stated size and not the length of the array. A test can then look past the limit for
// stray writes.
OpenFileNameRecord answerRecord(quint32 flags, quint32 maxFile = 255, quint32 maxTitle = 255)
{
    OpenFileNameRecord record;
    record.Flags = flags;
    record.lpstrFile = QByteArray(255, '\0');
    record.nMaxFile = maxFile;
    record.lpstrFileTitle = QByteArray(255, '\0');
    record.nMaxFileTitle = maxTitle;
    return record;
}

}  // namespace

// Each slot fills a record by hand, calls one translation and looks at the result; no dialog is
// ever opened. The flag bits are written as numbers, so the tests hold the record's binary values
// and not just the names used for them.
class TestFileDialogTranslation : public QObject {
    Q_OBJECT

private slots:
    // The record's texts are bytes in the locale's code set, and the rows are full of Cyrillic in
    // UTF-8.
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    // The list is a run of NUL-ended elements taken in pairs, a description and then its patterns;
    // an empty element where a description should stand ends it.
    void fileTypes_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("two pairs")
            << raw("Тексты\0*.txt\0Все\0*.*\0\0") << QStringList {"Тексты=*.txt", "Все=*.*"};
        QTest::newRow("no pairs") << raw("\0\0") << QStringList {};
        // The semicolon is the one separator: the spaces beside it go, while the space inside the
        // third pattern stays and does not split it in two.
        QTest::newRow("patterns split at semicolons, spaces around them dropped")
            << raw("Д\0*.txt; *.док ;Отчёт *.log\0\0") << QStringList {"Д=*.txt,*.док,Отчёт *.log"};
        // Trimming is for patterns. The description keeps its outer spaces, and its parentheses
        // are not searched for patterns.
        QTest::newRow("description kept as it stands")
            << raw(" Копии (1) \0*(1).txt\0\0") << QStringList {" Копии (1) =*(1).txt"};
        // The second description is followed by an empty element, so its pair is dropped while the
        // first is kept.
        QTest::newRow("a description without patterns is no pair")
            << raw("А\0*.a\0Б\0\0") << QStringList {"А=*.a"};
        // The empty element comes where the third description would, so the pair after it is never
        // reached.
        QTest::newRow("an empty element ends the list")
            << raw("А\0*.a\0\0Б\0*.b\0\0") << QStringList {"А=*.a"};
        // Unlike an empty element, two semicolons are an element with content, so the pair counts
        // although no pattern comes of it.
        QTest::newRow("only semicolons: no patterns") << raw("А\0;;\0\0") << QStringList {"А="};
    }

    void fileTypes()
    {
        QFETCH(QByteArray, list);
        // The qualified name is needed: inside the class, fileTypes alone would find this slot.
        QTEST(asText(FileDialogTranslation::fileTypes(list)), "types");
    }

    void matchesPatterns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<bool>("matches");
        QTest::newRow("star") << "план.txt" << QStringList {"*.txt"} << true;
        // A pattern has to cover the whole name, and here ".bak" would be left over.
        QTest::newRow("star, other extension") << "план.txt.bak" << QStringList {"*.txt"} << false;
        QTest::newRow("non-ASCII extension") << "а.док" << QStringList {"*.док"} << true;
        QTest::newRow("letter case aside, Cyrillic")
            << "ОТЧЁТ МАЙ.TXT" << QStringList {"отчёт*.txt"} << true;
        QTest::newRow("parentheses are plain characters")
            << "план(1).txt" << QStringList {"*(1).txt"} << true;
        QTest::newRow("parentheses must be there")
            << "план1.txt" << QStringList {"*(1).txt"} << false;
        QTest::newRow("brackets are plain characters")
            << "[a].txt" << QStringList {"[a].txt"} << true;
        // A shell would read the brackets as a set and accept this name, so the row guards against
        // handing the pattern to an ordinary glob matcher.
        QTest::newRow("brackets are no character class")
            << "a.txt" << QStringList {"[a].txt"} << false;
        QTest::newRow("question mark: one character") << "а.док" << QStringList {"?.док"} << true;
        QTest::newRow("question mark: not two") << "аб.док" << QStringList {"?.док"} << false;
        // The character takes two QChars in a QString, and the question mark has to consume both
        // as one.
        QTest::newRow("question mark: a character beyond 16 bits")
            << QString::fromUtf8("\xF0\x9F\x98\x80.txt") << QStringList {"?.txt"} << true;
        // The first star takes the word and space before "за", the second the single space before
        // "ма", and the last the rest of the name, extension included.
        QTest::newRow("several stars") << "отчёт за май.txt" << QStringList {"*за*ма*"} << true;
        // If the star takes nothing, the first "a" fits but "b" then meets the second "a". The
        // match succeeds once the star is widened by one character.
        QTest::newRow("star backtracks") << "aab" << QStringList {"*ab"} << true;
        QTest::newRow("second pattern") << "журнал.log" << QStringList {"*.txt", "*.log"} << true;
        // As in the old file dialogs, a final ".*" also stands for no extension at all, so the dot
        // in it need not be in the name.
        QTest::newRow("*.* takes a name without a dot") << "README" << QStringList {"*.*"} << true;
        QTest::newRow("name.* takes the bare name") << "план" << QStringList {"план.*"} << true;
        // The optional ending does not turn the pattern into a prefix: the extra letter is neither
        // a dot nor the end of the name.
        QTest::newRow("name.* not another name") << "планы" << QStringList {"план.*"} << false;
        // An empty list matches nothing, rather than everything.
        QTest::newRow("no patterns") << "план.txt" << QStringList {} << false;
    }

    void matchesPatterns()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, patterns);
        QTEST(FileDialogTranslation::matchesPatterns(name, patterns), "matches");
    }

    // The bits combine: 0x1200 is 0x1000, the file must exist, with 0x200, several files; 0x5 is
    // 0x4, the box hidden, with 0x1, the box checked.
    void settingsFromTheRecord_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("confirmOverwrite");
        QTest::addColumn<bool>("readOnlyBox");
        QTest::addColumn<bool>("readOnlyChecked");
        QTest::newRow("open, no bits")
            << false << 0u << int(QFileDialog::AnyFile) << false << true << false;
        QTest::newRow("open, file must exist")
            << false << 0x1000u << int(QFileDialog::ExistingFile) << false << true << false;
        QTest::newRow("open, several files")
            << false << 0x1200u << int(QFileDialog::ExistingFiles) << false << true << false;
        // Hiding the box does not clear its state: the checked bit is still passed on.
        QTest::newRow("open, read-only box hidden")
            << false << 0x5u << int(QFileDialog::AnyFile) << false << false << true;
        QTest::newRow("open, read-only box checked")
            << false << 0x1u << int(QFileDialog::AnyFile) << false << true << true;
        // The same bits as in the row for opening several files, but saving names one file that
        // may not exist yet, so both are set aside. The saving rows have no read-only box either.
        QTest::newRow("save, several files and must exist: one new name")
            << true << 0x1200u << int(QFileDialog::AnyFile) << false << false << false;
        QTest::newRow("save, overwrite prompt")
            << true << 0x2u << int(QFileDialog::AnyFile) << true << false << false;
    }

    void settingsFromTheRecord()
    {
        QFETCH(bool, save);
        QFETCH(quint32, flags);
        OpenFileNameRecord record;
        record.Flags = flags;
        const Settings s = settings(record, save);
        // Opening or saving is the caller's argument; no flag in the record decides it.
        QCOMPARE(s.acceptMode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QTEST(int(s.fileMode), "fileMode");
        QTEST(s.confirmOverwrite, "confirmOverwrite");
        QTEST(s.readOnlyBox, "readOnlyBox");
        QTEST(s.readOnlyChecked, "readOnlyChecked");
    }

    // The record counts its filters from 1 and the settings count from 0, so 2 becomes 1. Both 0
    // and an index past the two entries, here 3, give the first type. The suffix column checks
    // that one leading dot is dropped.
    void settingsTexts_data()
    {
        QTest::addColumn<QByteArray>("defExt");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<quint32>("filterIndex");
        QTest::addColumn<int>("typeIndex");
        QTest::newRow("index 0: the first entry") << QByteArray("txt") << "txt" << 0u << 0;
        QTest::newRow("index 2: the second") << QByteArray(".txt") << "txt" << 2u << 1;
        QTest::newRow("index past the list: the first") << QByteArray() << "" << 3u << 0;
    }

    void settingsTexts()
    {
        QFETCH(QByteArray, defExt);
        QFETCH(quint32, filterIndex);
        OpenFileNameRecord record;
        record.lpstrTitle = NarrowText::encode(QStringLiteral("Сохранить план"));
        record.lpstrInitialDir = NarrowText::encode(QStringLiteral("/tmp/мои файлы"));
        // The field is a buffer with room to spare. The name has to end at the first NUL, or the
        // ten behind it would become part of the text.
        record.lpstrFile = NarrowText::encode(QStringLiteral("план.txt")) + QByteArray(10, '\0');
        record.lpstrDefExt = defExt;
        record.lpstrFilter = raw("А\0*.a\0Б\0*.b\0\0");
        record.nFilterIndex = filterIndex;
        const Settings s = settings(record, true);
        QCOMPARE(s.title, QStringLiteral("Сохранить план"));
        QCOMPARE(s.initialFolder, QStringLiteral("/tmp/мои файлы"));
        QCOMPARE(s.initialName, QStringLiteral("план.txt"));
        QTEST(s.defaultSuffix, "suffix");
        // The extra parentheses keep the preprocessor from taking the comma between the braces for
        // one between macro arguments.
        QCOMPARE(asText(s.types), (QStringList {"А=*.a", "Б=*.b"}));
        QTEST(s.typeIndex, "typeIndex");
    }

    // Offsets count bytes, not letters. In "/tmp/план.txt" the name starts at 5, its four Cyrillic
    // letters take 8 bytes, the dot is at 13 and the extension at 14.
    void answerWritten_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("defaultSuffix");
        QTest::addColumn<QByteArray>("file");  // the buffer's start
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("extension");
        QTest::addColumn<quint32>("flagsOut");

        QTest::newRow("one file") << 0u << QStringList {"/tmp/план.txt"} << ""
                                  << raw("/tmp/план.txt\0") << raw("план.txt\0") << 5 << 14 << 0u;
        // Without a dot the extension offset points at the ending NUL: 5 and 8 make 13.
        QTest::newRow("no extension: the NUL")
            << 0u << QStringList {"/tmp/план"} << "" << raw("/tmp/план\0") << raw("план\0") << 5
            << 13 << 0u;
        // A name ending in a dot gets 0 instead. Its empty extension is not the default "txt", so
        // bit 0x400, a different extension, is set.
        QTest::newRow("final dot: 0") << 0u << QStringList {"/tmp/план."} << "txt"
                                      << raw("/tmp/план.\0") << raw("план.\0") << 5 << 0 << 0x400u;
        // The extension equals the default one, so the bit stays clear.
        QTest::newRow("the default extension")
            << 0u << QStringList {"/tmp/a.txt"} << "txt" << raw("/tmp/a.txt\0") << raw("a.txt\0")
            << 5 << 7 << 0u;
        // Both bits are answers as well as questions: left over from the caller, they would report
        // a choice that the user did not make.
        QTest::newRow("read-only and different bits cleared on the way in")
            << 0x401u << QStringList {"/tmp/a.txt"} << "" << raw("/tmp/a.txt\0") << raw("a.txt\0")
            << 5 << 7 << 0u;
        // Bit 0x80000 selects this layout: folder, names, each ended by a NUL, then one more NUL.
        // The first name starts after "/tmp" and its NUL, at 5. With several files there is no
        // single title or extension, hence an empty title and 0.
        QTest::newRow("explorer multi-select")
            << 0x80200u << QStringList {"/tmp/а 1.txt", "/tmp/b.txt"} << "txt"
            << raw("/tmp\0а 1.txt\0b.txt\0\0") << raw("\0") << 5 << 0 << 0x80200u;
        // Here spaces separate the parts, so a part with a space is quoted and a single NUL ends
        // the text. Offset 5 is the opening quote of the first name.
        QTest::newRow("old-style multi-select: names with spaces quoted")
            << 0x200u << QStringList {"/tmp/а 1.txt", "/tmp/b.txt"} << ""
            << raw("/tmp \"а 1.txt\" b.txt\0") << raw("\0") << 5 << 0 << 0x200u;
        // The quoted folder takes 12 bytes, two for each Cyrillic letter, and the space makes 13,
        // where the first name starts.
        QTest::newRow("old-style multi-select: a folder with spaces quoted")
            << 0x200u << QStringList {"/tmp/м ф/a.txt", "/tmp/м ф/b.txt"} << ""
            << raw("\"/tmp/м ф\" a.txt b.txt\0") << raw("\0") << 13 << 0 << 0x200u;
    }

    void answerWritten()
    {
        QFETCH(quint32, flags);
        QFETCH(QStringList, files);
        QFETCH(QString, defaultSuffix);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, title);
        OpenFileNameRecord record = answerRecord(flags);
        // A NUL filling would hide a write that goes too far, since the answer ends in NULs
        // itself.
        record.lpstrFile.fill('x');  // what follows the answer stays as it was
        Answer answer;
        answer.files = files;
        answer.defaultSuffix = defaultSuffix;
        // Starts at a value that success has to overwrite with 0.
        qint32 error = -1;
        QCOMPARE(writeAnswer(record, answer, &error), 1);
        QCOMPARE(error, 0);
        QCOMPARE(record.lpstrFile.left(file.size()), file);
        QCOMPARE(record.lpstrFile.mid(file.size()), QByteArray(255 - file.size(), 'x'));
        QCOMPARE(record.lpstrFileTitle.left(title.size()), title);
        QTEST(int(record.nFileOffset), "offset");
        QTEST(int(record.nFileExtension), "extension");
        QTEST(record.Flags, "flagsOut");
        QCOMPARE(record.nFilterIndex, 0u);  // no list of types: left alone
    }

    void answerChoices()
    {
        OpenFileNameRecord record = answerRecord(0);
        Answer answer;
        answer.files = QStringList {QStringLiteral("/tmp/a.txt")};
        answer.readOnlyChecked = true;
        // Counts from 0, while the record counts from 1, so the third type is written back as 3.
        answer.typeIndex = 2;
        qint32 error = -1;
        QCOMPARE(writeAnswer(record, answer, &error), 1);
        QCOMPARE(record.Flags, 0x1u);
        QCOMPARE(record.nFilterIndex, 3u);
    }

    // The sizes are one short each: nine characters and a NUL need 10; "/t", "a" and "b" with a
    // NUL each and one more need 3 + 2 + 2 + 1 = 8; the title "abcd" needs 5.
    void answerTooLong_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<quint32>("maxFile");
        QTest::addColumn<quint32>("maxTitle");
        QTest::addColumn<int>("needed");  // in the buffer's first two bytes; -1: untouched
        QTest::newRow("path and NUL one over") << QStringList {"/tmp/abcd"} << 9u << 255u << 10;
        QTest::newRow("explorer list and two NULs one over")
            << QStringList {"/t/a", "/t/b"} << 7u << 255u << 8;
        // The path itself would fit, yet the file buffer must stay untouched, so the title has to
        // be measured before anything is written.
        QTest::newRow("title one over") << QStringList {"/tmp/abcd"} << 255u << 4u << -1;
    }

    void answerTooLong()
    {
        QFETCH(QStringList, files);
        QFETCH(quint32, maxFile);
        QFETCH(quint32, maxTitle);
        QFETCH(int, needed);
        // The multi-select bits are set in each row, also for one file, whose path still needs
        // just one NUL.
        OpenFileNameRecord record = answerRecord(0x80200, maxFile, maxTitle);
        // A filling other than NUL shows even an empty title being written.
        record.lpstrFileTitle.fill('t');
        Answer answer;
        answer.files = files;
        qint32 error = 0;
        QCOMPARE(writeAnswer(record, answer, &error), 0);
        QCOMPARE(error, kBufferTooSmall);
        // The needed size is stored low byte first, so 10 is the bytes 10 and 0. The casts keep a
        // byte above 127 from turning negative.
        if (needed < 0)
            QCOMPARE(record.lpstrFile, QByteArray(255, '\0'));
        else
            QCOMPARE(quint8(record.lpstrFile[0]) | quint8(record.lpstrFile[1]) << 8, needed);
        QCOMPARE(record.lpstrFileTitle, QByteArray(255, 't'));
        // A failed call leaves the caller's flags as they came in.
        QCOMPARE(record.Flags, 0x80200u);
    }

    // Exactly as many characters as the buffer holds, its NUL included, fit.
    void answerThatJustFits()
    {
        // One less in either limit is what the failing rows use, 9 and 4, so the two tests
        // together pin the border.
        OpenFileNameRecord record = answerRecord(0, 10, 5);
        Answer answer;
        answer.files = QStringList {QStringLiteral("/tmp/abcd")};
        qint32 error = -1;
        QCOMPARE(writeAnswer(record, answer, &error), 1);
        QCOMPARE(record.lpstrFile.left(10), raw("/tmp/abcd\0"));
        QCOMPARE(record.lpstrFileTitle.left(5), raw("abcd\0"));
    }

    // 0x1 limits the choice to file-system folders, 0x4000 adds files to the view, and 0x1000 and
    // 0x2000 ask for computers and printers. In 0x4001 files are therefore seen but cannot be
    // chosen, and in 0x2001 the printers bit outweighs 0x1, leaving no path to return.
    void folderBrowser_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<bool>("filesShown");
        QTest::addColumn<bool>("filesChoosable");
        QTest::addColumn<bool>("hasPath");
        QTest::newRow("file-system folders") << 0x1u << false << false << true;
        QTest::newRow("files shown and choosable") << 0x4000u << true << true << true;
        QTest::newRow("files shown, folders only chosen") << 0x4001u << true << false << true;
        QTest::newRow("computers: no file-system path") << 0x1000u << false << false << false;
        QTest::newRow("printers: no file-system path") << 0x2001u << false << false << false;
    }

    void folderBrowser()
    {
        QFETCH(quint32, flags);
        BrowseInfoRecord record;
        record.ulFlags = flags;
        record.lpszTitle = NarrowText::encode(QStringLiteral("Каталог с исходными файлами"));
        const BrowseSettings s = browseSettings(record);
        // The prompt goes through the locale's code set and back, so it has to come out letter for
        // letter.
        QCOMPARE(s.prompt, QStringLiteral("Каталог с исходными файлами"));
        QTEST(s.filesShown, "filesShown");
        QTEST(s.filesChoosable, "filesChoosable");
        QTEST(s.hasFileSystemPath, "hasPath");
    }
};

// The dialog class lends its enumerations here and no widget is made, so an application without a
// display is enough.
QTEST_GUILESS_MAIN(TestFileDialogTranslation)
#include "test_file_dialog_translation.moc"
