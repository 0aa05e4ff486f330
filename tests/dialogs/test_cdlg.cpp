// The wrapper's state, its file dialogs and its folder browser, against the fake dialog system.
#include "cdlg_test_access.h"
#include "dialogs/cdlg.h"
#include "fake_dialogs.h"
#include "platform/narrow_text.h"
#include "platform/sys_error.h"

#include <QTest>

#include <clocale>
#include <functional>
#include <memory>

using FileAnswer = FakeFileDialogSystem::FileAnswer;
using FolderAnswer = FakeFileDialogSystem::FolderAnswer;
using Dialog = FakeFileDialogSystem::Dialog;

namespace {

// Two pairs of description and pattern, separated by bars. The record carries the same text with
// each bar turned into a NUL.
const QString kSaveFilter = QStringLiteral("Текстовые файлы|*.txt|Все файлы|*.*");

// The explicit count is needed because a C string literal would end at its first NUL. The tests
// use it for buffer padding and for separators.
QByteArray nuls(int count)
{
    return QByteArray(count, '\0');
}

// Every property with a value of its own, so a property sharing another's field shows up.
struct PropertyRow {
    // Made by the macros from the property's own name, as a string literal, so the pointer stays
    // valid for the whole run. It is the message when a check on this row fails.
    const char* name;
    // Its type also tells the test which empty value to expect: empty text, false or a qint32
    // zero.
    QVariant value;
    // The setter and getter go through QVariant, so one loop can drive text, number and flag
    // properties alike.
    std::function<void(Cdlg&, const QVariant&)> set;
    std::function<QVariant(const Cdlg&)> get;
};

// Builds one row for each property from its bare name. The macros paste that name behind "set" for
// the setter and use it unchanged for the getter, so a renamed property stops this function from
// compiling.
QList<PropertyRow> propertyRows()
{
#define TEXT_PROPERTY(P, V)                                                                        \
    PropertyRow                                                                                    \
    {                                                                                              \
#P, QStringLiteral(V),                                                                     \
            [](Cdlg & d,                                                                           \
               const QVariant&                                                                     \
                   v) { d.set##P(v.toString()); }, [](const Cdlg& d) { return QVariant(d.P()); }   \
    }
// The value is stored and read back as qint32, so a value with the top bit set, such as -1 for
// flags, must survive with its sign.
#define NUMBER_PROPERTY(P, V)                                                                      \
    PropertyRow                                                                                    \
    {                                                                                              \
#P, qint32(V),                                                                             \
            [](Cdlg & d,                                                                           \
               const QVariant&                                                                     \
                   v) { d.set##P(v.value<qint32>()); },                                            \
                                                     [](const Cdlg& d) { return QVariant(d.P()); } \
    }
#define BOOL_PROPERTY(P)                                                                           \
    PropertyRow                                                                                    \
    {                                                                                              \
#P, true,                                                                                  \
            [](Cdlg & d,                                                                           \
               const QVariant&                                                                     \
                   v) { d.set##P(v.toBool()); }, [](const Cdlg& d) { return QVariant(d.P()); }     \
    }
    return {
        BOOL_PROPERTY(CancelError),
        NUMBER_PROPERTY(hOwner, 0x10001),
        NUMBER_PROPERTY(flags, -1),
        TEXT_PROPERTY(DialogTitle, "Сохранить план"),
        TEXT_PROPERTY(DialogPrompt, "Каталог с исходными файлами"),
        TEXT_PROPERTY(AppName, "Tallowick"),
        NUMBER_PROPERTY(hIcon, 0x7003),
        BOOL_PROPERTY(Bold),
        TEXT_PROPERTY(FontName, "Times New Roman"),
        NUMBER_PROPERTY(FontSize, 12),
        BOOL_PROPERTY(Italic),
        BOOL_PROPERTY(StrikeThru),
        BOOL_PROPERTY(Underline),
        TEXT_PROPERTY(DefaultExt, "txt"),
        TEXT_PROPERTY(FileName, "/home/user/план.txt"),
        TEXT_PROPERTY(FileTitle, "план.txt"),
        TEXT_PROPERTY(Filter, "Все файлы|*.*"),
        NUMBER_PROPERTY(FilterIndex, 2),
        TEXT_PROPERTY(InitDir, "/home/user/Мои файлы"),
        NUMBER_PROPERTY(HelpCommand, 3),
        TEXT_PROPERTY(HelpFile, "/usr/share/help/tallowick.hlp"),
        NUMBER_PROPERTY(HelpKey, 257),
        NUMBER_PROPERTY(RGBResult, 0x00FF8040),
    };
#undef TEXT_PROPERTY
#undef NUMBER_PROPERTY
#undef BOOL_PROPERTY
}

// The properties a file dialog's answer must never touch, as set before the call.
struct Untouched {
    // A snapshot is taken with of() before a dialog runs and compared with a second one
    // afterwards. A property added here is then checked by the tests for chosen and for cancelled
    // dialogs alike.
    qint32 flags;
    qint32 filterIndex;
    QString initDir;
    QString defaultExt;
    static Untouched of(const Cdlg& d)
    {
        // The order must follow the declaration order of the fields, because this is aggregate
        // initialisation. The two numbers and the two texts could be swapped without a compile
        // error.
        return {d.flags(), d.FilterIndex(), d.InitDir(), d.DefaultExt()};
    }
    // The defaulted comparison covers each field, so a new field takes part without a change here.
    bool operator==(const Untouched&) const = default;
};

}  // namespace

class TestCdlg : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeDialogs> fakes;
    // Works on the dialog system owned by the fakes above. It is declared after them, so it is
    // also destroyed before them.
    std::unique_ptr<Cdlg> dlg;

    FakeFileDialogSystem& files() { return fakes->files; }
    // Needs at least one file dialog call to have reached the fake. The reference points into the
    // list of calls, so it must not be kept across another call that appends to that list.
    const OpenFileNameRecord& lastRecord() { return files().fileCalls.last().record; }

    // Lets one data-driven test cover both dialogs. Errors thrown by the wrapper pass through to
    // the caller, which the failure tests rely on.
    void runFileDialog(Dialog which)
    {
        if (which == Dialog::Open)
            dlg->ShowOpen();
        else
            dlg->ShowSave();
    }

private slots:
    // The narrow texts in the records are encoded by the process locale, so the Cyrillic
    // expectations need a locale that can hold them.
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    // Runs before each test function and each data row, so queued answers, recorded calls and
    // properties never carry over from one row to the next.
    void init()
    {
        fakes = std::make_unique<FakeDialogs>();
        dlg = std::make_unique<Cdlg>(fakes->system());
    }

    void cleanup()
    {
        // The wrapper goes first because it was built on the fakes' dialog system.
        dlg.reset();
        fakes.reset();
        // Puts back the locale that the code page test replaces. It is done here because cleanup
        // also runs after a failed or skipped test.
        std::setlocale(LC_ALL, "C.UTF-8");
    }

    // Goes through three states: untouched, all set, and all back to the defaults. The start
    // values are read before any setter runs, so they show what the constructor leaves.
    void propertiesStartEmptyAndRoundTrip()
    {
        const QList<PropertyRow> rows = propertyRows();
        // A property added to the table must be counted here too. The fixed number also catches a
        // row that was dropped by mistake.
        QCOMPARE(rows.size(), 23);
        for (const PropertyRow& row : rows) {
            const QVariant start = row.get(*dlg);
            QVariant empty;
            if (row.value.typeId() == QMetaType::QString)
                empty = QString();
            else if (row.value.typeId() == QMetaType::Bool)
                empty = false;
            else
                empty = qint32(0);
            // A null QString and an empty one compare equal, so a text property may start as
            // either.
            QVERIFY2(start == empty, row.name);
        }
        // All rows are set before any is read back. If two properties shared a field, the later
        // setter would overwrite the earlier value and the earlier row would fail, which a check
        // straight after each setter would miss.
        for (const PropertyRow& row : rows)
            row.set(*dlg, row.value);
        for (const PropertyRow& row : rows)
            QVERIFY2(row.get(*dlg) == row.value, row.name);
        // Setting back to the defaults works the same way.
        for (const PropertyRow& row : rows)
            row.set(*dlg,
                    row.value.typeId() == QMetaType::QString    ? QVariant(QString())
                        : row.value.typeId() == QMetaType::Bool ? QVariant(false)
                                                                : QVariant(qint32(0)));
        QCOMPARE(dlg->FileName(), QString());
        QCOMPARE(dlg->CancelError(), false);
        QCOMPARE(dlg->flags(), 0);
        // Setting properties alone must not produce a result, since just a dialog call changes it.
        // The value is read through the test access class.
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 0);
    }

    void fileDialogRecordFields_data()
    {
        // The dialog travels through the table as an int and is cast back to Dialog in the test.
        QTest::addColumn<int>("which");
        QTest::newRow("open") << int(Dialog::Open);
        QTest::newRow("save") << int(Dialog::Save);
    }

    // Each property that feeds the record gets a distinct value, so a value copied into the wrong
    // field shows. No answer is queued, so the fake cancels and the title buffer is seen as the
    // wrapper prepared it.
    void fileDialogRecordFields()
    {
        QFETCH(int, which);
        dlg->sethOwner(0x10004);
        dlg->setDefaultExt(QStringLiteral("txt"));
        dlg->setInitDir(QStringLiteral("/home/user/Мои файлы"));
        dlg->setFileName(QStringLiteral("план 1.txt"));
        dlg->setFilter(kSaveFilter);
        dlg->setFilterIndex(2);
        dlg->setDialogTitle(QStringLiteral("Сохранить план"));
        // The instance handle comes from the dialog system and not from a property of the wrapper.
        files().programInstanceValue = 0x777;
        runFileDialog(Dialog(which));

        QCOMPARE(files().fileCalls.size(), 1);
        QCOMPARE(files().fileCalls[0].dialog, Dialog(which));
        const OpenFileNameRecord& r = lastRecord();
        // The size is a fixed number of the record's layout and does not come from sizeof of this
        // C++ type, whose text fields are byte arrays.
        QCOMPARE(r.lStructSize, 76u);
        QCOMPARE(r.hwndOwner, 0x10004);
        QCOMPARE(r.hInstance, 0x777);
        QCOMPARE(r.lpstrDefExt, QByteArray("txt"));
        QCOMPARE(r.lpstrInitialDir, NarrowText::encode(QStringLiteral("/home/user/Мои файлы")));
        QCOMPARE(r.nMaxFile, 255u);
        QCOMPARE(r.nMaxFileTitle, 255u);
        // The title buffer is all NULs even when a title was set before, since the dialog is meant
        // to fill it.
        QCOMPARE(r.lpstrFileTitle, nuls(255));
        QCOMPARE(r.nFilterIndex, 2u);
        QCOMPARE(r.lpstrTitle, NarrowText::encode(QStringLiteral("Сохранить план")));
        // What the class never supplies stays zero.
        QCOMPARE(r.lpstrCustomFilter, 0);
        QCOMPARE(r.nMaxCustFilter, 0u);
        QCOMPARE(r.lCustData, 0);
        QCOMPARE(r.lpfnHook, 0);
        QCOMPARE(r.lpTemplateName, 0);
    }

    // Just the filter is set, so the record shows what an otherwise untouched wrapper sends. An
    // empty InitDir makes it fall back to the program's folder.
    void newInstanceSaveOpensInProgramFolder()
    {
        files().programFolderValue = QStringLiteral("/opt/Программа с пробелами");
        dlg->setFilter(kSaveFilter);
        dlg->ShowSave();
        const OpenFileNameRecord& r = lastRecord();
        QCOMPARE(r.lpstrInitialDir, NarrowText::encode(files().programFolderValue));
        QCOMPARE(r.lpstrFile, nuls(255));
        QCOMPARE(r.lpstrTitle, QByteArray());
        QCOMPARE(r.lpstrDefExt, QByteArray());
        QCOMPARE(r.hwndOwner, 0);
        QCOMPARE(r.Flags, 0u);
        QCOMPARE(r.nFilterIndex, 0u);
        // The program's folder goes into the record only, never into InitDir.
        QCOMPARE(dlg->InitDir(), QString());
    }

    // Bits 0x20, 0x40 and 0x80, together 0xE0, are removed on the way into the record and the
    // others pass. All bits set gives 0xFFFFFFFF without 0xE0, which is 0xFFFFFF1F, and 0x80220
    // loses its 0x20 and becomes 0x80200.
    void fileDialogFlags_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("0") << qint32(0) << 0u;
        QTest::newRow("hook and template bits") << qint32(0xE0) << 0u;
        QTest::newRow("all bits") << qint32(-1) << 0xFFFFFF1Fu;
        QTest::newRow("overwrite prompt, hide read-only, path must exist")
            << qint32(0x806) << 0x806u;
        QTest::newRow("explorer multi-select with hook") << qint32(0x80220) << 0x80200u;
    }

    void fileDialogFlags()
    {
        QFETCH(qint32, flags);
        QFETCH(quint32, expected);
        // One value serves both calls, so the second call also shows that the first did not alter
        // the property.
        dlg->setflags(flags);
        dlg->ShowOpen();
        dlg->ShowSave();
        QCOMPARE(files().fileCalls.size(), 2);
        QCOMPARE(files().fileCalls[0].record.Flags, expected);
        QCOMPARE(files().fileCalls[1].record.Flags, expected);
        // The mask applies to the record alone. The caller reads back the bits it set, including
        // the removed ones.
        QCOMPARE(dlg->flags(), flags);
    }

    // The name is padded with NULs to 255 characters. The path with Cyrillic letters has 31
    // characters, which leaves 224 NULs, and a name of exactly 255 is accepted with no NUL at its
    // end.
    void nameBuffer_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("nulCount");
        QTest::newRow("empty") << QString() << 255;
        QTest::newRow("254 characters") << QString(254, u'a') << 1;
        QTest::newRow("255 characters, no NUL") << QString(255, u'b') << 0;
        QTest::newRow("Cyrillic and spaces")
            << QStringLiteral("/home/user/Мои файлы/план 1.txt") << 224;
        QTest::newRow("255 Cyrillic characters") << QString(255, u'ж') << 0;
        QTest::newRow("cancel marker") << QStringLiteral("999999999") << 246;
    }

    void nameBuffer()
    {
        QFETCH(QString, fileName);
        QFETCH(int, nulCount);
        // Guards the table itself: a row with a miscounted padding fails here, before the wrapper
        // is involved.
        QCOMPARE(fileName.size() + nulCount, 255);
        dlg->setFileName(fileName);
        dlg->ShowSave();
        QCOMPARE(lastRecord().lpstrFile, NarrowText::encode(fileName) + nuls(nulCount));
        // The length is counted in characters and not in bytes. In UTF-8 the 255 Cyrillic letters
        // take 510 bytes, yet they decode to 255 characters and fit.
        QCOMPARE(NarrowText::decode(lastRecord().lpstrFile).size(), 255);
        QCOMPARE(lastRecord().nMaxFile, 255u);
    }

    void nameBufferInCyrillicCodePage()
    {
        // setlocale returns null and leaves the locale as it was when the requested one is
        // missing, so the test can skip with nothing to undo.
        if (!std::setlocale(LC_ALL, "ru_RU.CP1251"))
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        dlg->setFileName(QStringLiteral("план.txt"));
        dlg->setFilter(QStringLiteral("Все|*.*"));
        dlg->ShowOpen();
        // One byte per character: the buffer is exactly 255 bytes.
        QCOMPARE(lastRecord().lpstrFile, QByteArray("\xEF\xEB\xE0\xED.txt") + nuls(247));
        // The length is given because the text holds NULs: three letters, a NUL, three pattern
        // characters and two closing NULs make nine bytes.
        QCOMPARE(lastRecord().lpstrFilter, QByteArray("\xC2\xF1\xE5\0*.*\0\0", 9));
    }

    void tooLongNameFailsBeforeTheDialog_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("cancelError");
        QTest::newRow("open") << int(Dialog::Open) << false;
        QTest::newRow("save") << int(Dialog::Save) << false;
        QTest::newRow("save, cancel error set") << int(Dialog::Save) << true;
    }

    // A name of 256 characters is one more than the buffer holds. The call must fail before the
    // dialog opens and before the stored record or a property changes, whatever CancelError says.
    void tooLongNameFailsBeforeTheDialog()
    {
        QFETCH(int, which);
        QFETCH(bool, cancelError);
        // A first, successful call gives LastResult and FileTitle values to keep.
        files().fileAnswers << FileAnswer::chosen(QStringLiteral("/tmp/a.txt"), 7);
        dlg->ShowSave();
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 7);
        // A copy and not a reference, so that it keeps the state from before the failing call.
        const OpenFileNameRecord before = CdlgTestAccess::fileDialogRecord(*dlg);

        const QString tooLong(256, u'x');
        dlg->setFileName(tooLong);
        dlg->setCancelError(cancelError);
        // A title that differs from the first call's. If it appeared in the stored record, the
        // record would have been partly filled before the length check.
        dlg->setDialogTitle(QStringLiteral("new title"));
        // Queued but not used. If the dialog were opened by mistake, this choice would replace the
        // values checked below.
        files().fileAnswers << FileAnswer::chosen(QStringLiteral("/tmp/b.txt"));
        try {
            runFileDialog(Dialog(which));
            QFAIL("no error");
        } catch (const SysError& e) {
            QCOMPARE(e.number(), ErrorNumber::InvalidArgument);
        }
        // Still just the first call, so the failing one never reached the dialog system.
        QCOMPARE(files().fileCalls.size(), 1);
        QCOMPARE(dlg->FileName(), tooLong);
        QCOMPARE(dlg->FileTitle(), QStringLiteral("a.txt"));
        // The 7 of the first call stays, so after a thrown error LastResult still describes the
        // last dialog that was really shown.
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 7);
        QCOMPARE(CdlgTestAccess::fileDialogRecord(*dlg).lpstrTitle, before.lpstrTitle);
    }

    // Each bar becomes one NUL and two more NULs close the list. An empty filter is therefore just
    // two NULs, and a bar at the end gives three in a row. Backslashes and semicolons pass through
    // as they are.
    void filterBuffer_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("save command's filter")
            << kSaveFilter
            << NarrowText::encode(QStringLiteral("Текстовые файлы")) + nuls(1) + "*.txt" + nuls(1) +
                NarrowText::encode(QStringLiteral("Все файлы")) + nuls(1) + "*.*" + nuls(2);
        QTest::newRow("empty") << QString() << nuls(2);
        QTest::newRow("bars only, nothing else interpreted")
            << QStringLiteral("||a\\b;c|") << nuls(2) + "a\\b;c" + nuls(3);
    }

    void filterBuffer()
    {
        QFETCH(QString, filter);
        QFETCH(QByteArray, expected);
        dlg->setFilter(filter);
        dlg->ShowSave();
        QCOMPARE(lastRecord().lpstrFilter, expected);
        // The conversion works on the record's text, so the property keeps its bars and can be
        // used again for the next dialog.
        QCOMPARE(dlg->Filter(), filter);
    }

    // A filter of 32767 characters, the largest signed 16-bit number, still works. One more raises
    // Overflow.
    void filterAtTheCounterLimit()
    {
        QString filter(32767, u'a');
        // A bar near the start shows that replacement still happens at full length: the text
        // begins with a, NUL, a.
        filter[1] = u'|';
        dlg->setFilter(filter);
        dlg->ShowOpen();
        QCOMPARE(lastRecord().lpstrFilter.size(), 32767 + 2);
        QCOMPARE(lastRecord().lpstrFilter.mid(0, 3), QByteArray("a\0a", 3));

        dlg->setFilter(filter + u'a');
        // With this set a cancelled save would write its marker into FileName. An overflow must
        // not be treated as a cancel, which the last check confirms.
        dlg->setCancelError(true);
        for (Dialog which : {Dialog::Open, Dialog::Save}) {
            try {
                runFileDialog(which);
                QFAIL("no error");
            } catch (const SysError& e) {
                QCOMPARE(e.number(), ErrorNumber::Overflow);
            }
        }
        // The one call is the successful one at the limit. Both later attempts failed before their
        // dialog opened.
        QCOMPARE(files().fileCalls.size(), 1);
        QCOMPARE(dlg->FileName(), QString());  // no cancel marker either
    }

    void chosenFile_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("cancelError");
        QTest::addColumn<qint32>("result");
        QTest::newRow("open") << int(Dialog::Open) << false << qint32(1);
        QTest::newRow("save") << int(Dialog::Save) << false << qint32(1);
        // Results above zero count as a choice, so 2 is accepted just like 1 and is kept unchanged
        // in LastResult.
        QTest::newRow("save, cancel error set, result 2") << int(Dialog::Save) << true << qint32(2);
        QTest::newRow("open, cancel error set") << int(Dialog::Open) << true << qint32(1);
    }

    // A choice updates FileName, FileTitle and LastResult. The other properties sent with the
    // request are set to non-default values first, so a reset would be noticed.
    void chosenFile()
    {
        QFETCH(int, which);
        QFETCH(bool, cancelError);
        QFETCH(qint32, result);
        dlg->setCancelError(cancelError);
        dlg->setflags(0x80806);
        dlg->setFilterIndex(2);
        dlg->setInitDir(QStringLiteral("/home/user"));
        dlg->setDefaultExt(QStringLiteral("txt"));
        dlg->setFileName(QStringLiteral("old.txt"));
        dlg->setFileTitle(QStringLiteral("old title"));
        const Untouched before = Untouched::of(*dlg);
        const QString path = QStringLiteral("/home/user/Мои файлы/план 1.txt");
        files().fileAnswers << FileAnswer::chosen(path, result);
        // Nothing changes while the dialog is open.
        bool seen = false;
        // Runs while the dialog call is in progress. A failed QCOMPARE in here leaves just the
        // lambda, so the flag, set first, proves separately that it ran. It captures locals by
        // reference and must not run after this test returns.
        files().onDialog = [&] {
            seen = true;
            QCOMPARE(dlg->FileName(), QStringLiteral("old.txt"));
            QCOMPARE(dlg->FileTitle(), QStringLiteral("old title"));
        };
        runFileDialog(Dialog(which));
        QVERIFY(seen);
        QCOMPARE(dlg->FileName(), path);
        QCOMPARE(dlg->FileTitle(), QStringLiteral("план 1.txt"));
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), result);
        QVERIFY(Untouched::of(*dlg) == before);
    }

    void answerBufferWithoutNulLeavesItsProperty()
    {
        // The dialog reports a choice but leaves the 255-character name buffer as it was:
        // no NUL there, so FileName stays; the title buffer is all NULs, so FileTitle is empty.
        const QString name(255, u'n');
        dlg->setFileName(name);
        dlg->setFileTitle(QStringLiteral("old"));
        // Reports result 1 while leaving the buffers alone. The two properties then differ: text
        // is taken up to the first NUL, and a buffer without any NUL is not taken over at all.
        files().fileAnswers << FileAnswer::cancelled(1);
        dlg->ShowOpen();
        QCOMPARE(dlg->FileName(), name);
        QCOMPARE(dlg->FileTitle(), QString());
    }

    void cancelled_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("cancelError");
        // The three outcomes are crossed with both dialogs and both CancelError values, which
        // gives twelve rows.
        QTest::addColumn<int>("outcome");  // 0 cancel, 1 failure, 2 negative result
        for (int outcome : {0, 1, 2}) {
            const char* how = outcome == 0 ? "cancelled"
                : outcome == 1             ? "failed"
                                           : "negative result";
            QTest::addRow("open, %s", how) << int(Dialog::Open) << false << outcome;
            QTest::addRow("open, %s, cancel error set", how)
                << int(Dialog::Open) << true << outcome;
            QTest::addRow("save, %s", how) << int(Dialog::Save) << false << outcome;
            QTest::addRow("save, %s, cancel error set", how)
                << int(Dialog::Save) << true << outcome;
        }
    }

    // Zero and negative results are both treated as a cancel. With CancelError set, ShowOpen
    // raises an error while ShowSave raises nothing and writes 999999999 into FileName. Without it
    // both return quietly and the name stays.
    void cancelled()
    {
        QFETCH(int, which);
        QFETCH(bool, cancelError);
        QFETCH(int, outcome);
        dlg->setCancelError(cancelError);
        dlg->setFileName(QStringLiteral("/home/user/plan.txt"));
        dlg->setFileTitle(QStringLiteral("plan.txt"));
        dlg->setFilterIndex(1);
        const Untouched before = Untouched::of(*dlg);
        if (outcome == 0)
            files().fileAnswers << FileAnswer::cancelled();
        else if (outcome == 1)
            files().fileAnswers << FileAnswer::failed();
        else
            files().fileAnswers << FileAnswer::chosen(QStringLiteral("/elsewhere/x.txt"), -1);

        // Recorded instead of checked in the handler, because the test must also notice when an
        // expected error does not come.
        bool raised = false;
        try {
            runFileDialog(Dialog(which));
        } catch (const SysError& e) {
            raised = true;
            QCOMPARE(e.number(), ErrorNumber::CancelError);
            QVERIFY(!e.description().isEmpty());
        }
        const bool open = Dialog(which) == Dialog::Open;
        QCOMPARE(raised, open && cancelError);
        const QString expectedName = !open && cancelError ? QStringLiteral("999999999")
                                                          : QStringLiteral("/home/user/plan.txt");
        QCOMPARE(dlg->FileName(), expectedName);
        QCOMPARE(dlg->FileTitle(), QStringLiteral("plan.txt"));
        // LastResult is stored before an error is raised, so it holds the dialog's own number even
        // when ShowOpen throws: -1 for the negative result, 0 for the other two.
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), outcome == 2 ? -1 : 0);
        QVERIFY(Untouched::of(*dlg) == before);
    }

    // The marker is ordinary text in FileName, and the wrapper does not clear it before the next
    // dialog. A caller that wants an empty or different start name has to set it after a cancelled
    // save.
    void cancelMarkerIsTheNextInitialName()
    {
        dlg->setCancelError(true);
        dlg->setFilter(kSaveFilter);
        // No answer is queued, which the fake treats as a cancel.
        dlg->ShowSave();
        QCOMPARE(dlg->FileName(), QStringLiteral("999999999"));
        files().fileAnswers << FileAnswer::chosen(QStringLiteral("/tmp/p.txt"));
        dlg->ShowSave();
        // Nine digits and 246 NULs fill the 255 characters. The next call below has a
        // ten-character path and so 245 NULs.
        QCOMPARE(files().fileCalls[1].record.lpstrFile, QByteArray("999999999") + nuls(246));
        QCOMPARE(dlg->FileName(), QStringLiteral("/tmp/p.txt"));
        // And the chosen path is the one after that.
        dlg->ShowSave();
        QCOMPARE(files().fileCalls[2].record.lpstrFile, QByteArray("/tmp/p.txt") + nuls(245));
    }

    // The expected values fit a mask of 0x7001, with 1 used when nothing is left. So 0x8000 gives
    // 1, 0x1000 stays without the low bit, and all bits give 0x7001.
    void browseFlags_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("0") << qint32(0) << 1u;
        QTest::newRow("0x1000: file-system-only cleared") << qint32(0x1000) << 0x1000u;
        QTest::newRow("0x1001") << qint32(0x1001) << 0x1001u;
        QTest::newRow("0x0FFF") << qint32(0x0FFF) << 1u;
        QTest::newRow("0x8000") << qint32(0x8000) << 1u;
        QTest::newRow("include files") << qint32(0x4000) << 0x4000u;
        QTest::newRow("all bits") << qint32(-1) << 0x7001u;
    }

    void browseFlags()
    {
        QFETCH(qint32, flags);
        QFETCH(quint32, expected);
        dlg->setflags(flags);
        dlg->ShowFolder();
        QCOMPARE(files().browseCalls.size(), 1);
        QCOMPARE(files().browseCalls[0].ulFlags, expected);
    }

    // Follows one folder choice through its steps: make a root item list, browse from it, turn the
    // chosen list into a path, then release both lists. InitDir changes just after the browser has
    // closed.
    void folderChosen()
    {
        dlg->sethOwner(0x10002);
        dlg->setDialogPrompt(QStringLiteral("Каталог с исходными файлами"));
        dlg->setInitDir(QStringLiteral("/old"));
        dlg->setCancelError(true);
        const QString folder = QStringLiteral("/home/user/Мои файлы");
        files().folderAnswers << FolderAnswer::chosen(folder);
        files().onDialog = [&] { QCOMPARE(dlg->InitDir(), QStringLiteral("/old")); };
        dlg->ShowFolder();

        QCOMPARE(dlg->InitDir(), folder);
        // Without a top folder the root path is empty text, sent as a single NUL.
        QCOMPARE(files().rootPaths, QList<QByteArray> {nuls(1)});
        const BrowseInfoRecord& info = files().browseCalls.at(0);
        QCOMPARE(info.hwndOwner, 0x10002);
        QCOMPARE(info.pidlRoot, files().rootLists.at(0));
        QCOMPARE(info.pszDisplayName, 0);
        QCOMPARE(info.lpszTitle, NarrowText::encode(QStringLiteral("Каталог с исходными файлами")));
        QCOMPARE(info.lpfn, 0);
        QCOMPARE(info.lParam, 0);
        // The path is asked for the list that the browser returned and not for the root list.
        QCOMPARE(files().pathCalls, QList<qint32> {files().browseResults.at(0)});
        QCOMPARE(files().pathBufferSizes, QList<qsizetype> {260});
        // Both item lists released: the chosen one, then the root.
        QCOMPARE(files().freed,
                 (QList<qint32> {files().browseResults.at(0), files().rootLists.at(0)}));
        // Each item list must be given back on the way out, since neither is needed once the path
        // has been copied to InitDir.
        QCOMPARE(files().liveItemLists(), 0);
        // The folder browser leaves LastResult alone, so the number belongs to the file dialogs.
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 0);
    }

    // A given top folder takes the place of the empty root path, encoded in the locale and closed
    // by one NUL.
    void folderRootFromTopFolder()
    {
        dlg->ShowFolder(QStringLiteral("/home/Пользователь"));
        QCOMPARE(
            files().rootPaths,
            QList<QByteArray> {NarrowText::encode(QStringLiteral("/home/Пользователь")) + nuls(1)});
        QCOMPARE(files().browseCalls.at(0).pidlRoot, files().rootLists.at(0));
    }

    void folderNotChosen_data()
    {
        QTest::addColumn<bool>("noPath");
        QTest::addColumn<bool>("cancelError");
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("cancelled, cancel error set") << false << true;
        QTest::newRow("item without a file-system path") << true << false;
    }

    // A cancel and an item without a path end the same way: InitDir is kept and no error is raised
    // even with CancelError set, unlike in ShowOpen.
    void folderNotChosen()
    {
        QFETCH(bool, noPath);
        QFETCH(bool, cancelError);
        dlg->setCancelError(cancelError);
        dlg->setInitDir(QStringLiteral("/kept"));
        files().folderAnswers << (noPath ? FolderAnswer::noPath() : FolderAnswer::cancelled());
        dlg->ShowFolder();  // never raises
        QCOMPARE(dlg->InitDir(), QStringLiteral("/kept"));
        // The path is asked for once even after a cancel, so the failed lookup is what leaves
        // InitDir as it was.
        QCOMPARE(files().pathCalls.size(), 1);
        // The root list is released on these paths too, although no folder came back.
        QCOMPARE(files().liveItemLists(), 0);
        // A new instance's browser left empty text in InitDir, and a cancel keeps it so.
        Cdlg fresh(fakes->system());
        fresh.ShowFolder();
        QCOMPARE(fresh.InitDir(), QString());
    }

    // InitDir links the two dialogs: ShowFolder stores the chosen folder there and ShowSave sends
    // it as the initial folder, so the program's folder is not used. The owner set before the
    // first dialog also serves the second.
    void folderPickThenSave()
    {
        // The main window's order: pick a folder, then save into it.
        dlg->sethOwner(0x10002);
        dlg->setDialogPrompt(QStringLiteral("Каталог с конечными файлами"));
        files().folderAnswers << FolderAnswer::chosen(QStringLiteral("/data/Конечные файлы"));
        dlg->ShowFolder();
        dlg->setCancelError(true);
        dlg->setFilter(kSaveFilter);
        files().fileAnswers << FileAnswer::chosen(QStringLiteral("/data/Конечные файлы/plan.txt"));
        dlg->ShowSave();
        const OpenFileNameRecord& r = lastRecord();
        QCOMPARE(r.lpstrInitialDir, NarrowText::encode(QStringLiteral("/data/Конечные файлы")));
        QCOMPARE(r.hwndOwner, 0x10002);
        QCOMPARE(dlg->FileName(), QStringLiteral("/data/Конечные файлы/plan.txt"));
        QCOMPARE(dlg->FileTitle(), QStringLiteral("plan.txt"));
        // Saving a file does not move InitDir, so a later dialog starts in the picked folder
        // again.
        QCOMPARE(dlg->InitDir(), QStringLiteral("/data/Конечные файлы"));
    }
};

QTEST_GUILESS_MAIN(TestCdlg)
#include "test_cdlg.moc"
