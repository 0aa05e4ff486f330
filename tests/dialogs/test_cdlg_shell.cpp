// The wrapper's shell prompts, icon, property, about, help and colour methods, against the
// fake dialog system: what each method hands over and what it makes of the answers.
#include "cdlg_test_access.h"
#include "dialogs/cdlg.h"
#include "dialogs/shell_records.h"
#include "fake_dialogs.h"
#include "platform/nul_ended.h"
#include "platform/sys_error.h"

#include <QTest>

#include <clocale>
#include <memory>

namespace {

// A QByteArray with a given length keeps its NULs and compares by length too, so expected buffers
// built here check the exact amount of padding. A plain string literal would be cut at its first
// NUL.
QByteArray nuls(int count)
{
    return QByteArray(count, '\0');
}

}  // namespace

// A test sets properties on the wrapper, calls a Show method, then reads what the fake recorded.
// Answers are preset on the fake before the call; with no answer set, the icon and colour dialogs
// act as cancelled. QtTest runs init() and cleanup() around each data row as well, so the record
// lists start empty and index 0 is the first call of that row.
class TestCdlgShell : public QObject {
    Q_OBJECT

private slots:
    // The expected byte strings are mostly UTF-8 literals from this source, so they match only
    // while the locale's code set is UTF-8 as well.
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    void init()
    {
        // The fakes come first because the wrapper is built on the system object they hand out.
        fakes = std::make_unique<FakeDialogs>();
        dlg = std::make_unique<Cdlg>(fakes->system());
    }

    // Some tests switch the process to CP1251. QtTest calls this after a failed or skipped test
    // too, so the switch can't leak into later tests that expect UTF-8 bytes.
    void cleanup() { std::setlocale(LC_ALL, "C.UTF-8"); }

    // The rows pin down that bits 8 to 11 of flags select what is shown: (flags & 0xF00) >> 8.
    // Selector 1 gives a printer and 2 a path; the other selectors here ignore the object name
    // they are given. Selector 8 opens no property sheet and has its own test.
    void objectPropSelectors_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<qint32>("kind");
        QTest::addColumn<QByteArray>("name");

        // Object name "Печать.txt" and page "Общие" are given on every row.
        QTest::newRow("0: empty path, kind 2") << 0x0 << ObjectKind::Path << QByteArray();
        QTest::newRow("0x100: the name as a printer")
            << 0x100 << ObjectKind::Printer << QByteArray("Печать.txt");
        QTest::newRow("0x200: the name as a path")
            << 0x200 << ObjectKind::Path << QByteArray("Печать.txt");
        // Selector 3 has no object of its own, so it falls back to the same empty path as selector
        // 0, although a name was passed. 0xF00 does likewise.
        QTest::newRow("0x300: empty path") << 0x300 << ObjectKind::Path << QByteArray();
        // Here the name comes from the wrapper, not from the caller: "Печать.txt" is dropped in
        // favour of a fixed folder.
        QTest::newRow("0x700: the recycle folder")
            << 0x700 << ObjectKind::Path << QByteArray("c:\\recycled");
        QTest::newRow("0xF00: empty path") << 0xF00 << ObjectKind::Path << QByteArray();
        // 0x10200 & 0xF00 is 0x200, so the row must behave exactly like plain 0x200.
        QTest::newRow("0x10200: bits above 11 ignored")
            << 0x10200 << ObjectKind::Path << QByteArray("Печать.txt");
        // 0x2FF & 0xF00 is 0x200 again; the low byte holds options for other methods and must not
        // disturb the selector.
        QTest::newRow("0x2FF: bits below 8 ignored")
            << 0x2FF << ObjectKind::Path << QByteArray("Печать.txt");
    }
    void objectPropSelectors()
    {
        QFETCH(qint32, flags);
        QFETCH(qint32, kind);
        QFETCH(QByteArray, name);
        dlg->sethOwner(0x10001);
        dlg->setflags(flags);
        dlg->ShowObjectProp(QStringLiteral("Печать.txt"), QStringLiteral("Общие"));

        // Comparing the whole call list also proves that no other shell function was reached, such
        // as the command line used for display settings.
        QCOMPARE(fakes->shell.calls, QStringList {QStringLiteral("objectProperties")});
        const auto& asked = fakes->shell.objectProps.at(0);
        QCOMPARE(asked.owner, 0x10001);
        QCOMPARE(asked.kind, kind);
        QCOMPARE(asked.name, name);
        QCOMPARE(asked.page, QByteArray("Общие"));
        // The selector is masked out of a copy: the flags property must read back as it was set,
        // extra bits included.
        QCOMPARE(dlg->flags(), flags);
    }

    void objectPropDisplaySettings()
    {
        // Selector 8 runs a command line instead of opening a property sheet, so the object name
        // and page passed below have no effect on what is run.
        dlg->setflags(0x800);
        dlg->ShowObjectProp(QStringLiteral("/etc/hostname"), QStringLiteral("Общие"));
        QCOMPARE(fakes->shell.calls, QStringList {QStringLiteral("runCommandLine")});
        QCOMPARE(fakes->shell.commandLines.at(0).line,
                 QByteArray("rundll32.exe shell32.dll,Control_RunDLL desk.cpl,,0"));
        QCOMPARE(fakes->shell.commandLines.at(0).windowStyle, kShowNormal);

        // A command line that cannot be started reaches the caller.
        fakes->shell.commandFailure = ErrorNumber::CannotStart;
        // The flags still hold 0x800, so the call without arguments takes the same route. QFAIL
        // ends the test if nothing is thrown, so a swallowed failure can't pass.
        try {
            dlg->ShowObjectProp();
            QFAIL("no error raised");
        } catch (const SysError& e) {
            QCOMPARE(e.number(), ErrorNumber::CannotStart);
        }
        // Checked after both calls: neither the successful start nor the failed one falls back to
        // the property sheet.
        QVERIFY(fakes->shell.objectProps.isEmpty());
    }

    void shellPrompts()
    {
        dlg->sethOwner(0x10002);
        dlg->setDialogTitle(QStringLiteral("Запуск"));
        dlg->setDialogPrompt(QStringLiteral("Новые параметры вступят в силу после перезагрузки."));
        dlg->sethIcon(0x7001);
        // All eight low bits are set so that the restart option shows its mask: 0xFF comes out as
        // 7, the lowest three bits.
        dlg->setflags(0xFF);

        dlg->ShowShutDown();
        dlg->ShowRestart();
        QCOMPARE(fakes->shell.shutDowns, QList<qint32> {0x10002});
        QCOMPARE(fakes->shell.restarts.at(0).owner, 0x10002);
        QCOMPARE(fakes->shell.restarts.at(0).prompt,
                 QByteArray("Новые параметры вступят в силу после перезагрузки."));
        QCOMPARE(fakes->shell.restarts.at(0).option, 7);

        // The run option is taken from bit 4 upwards: 0x35 >> 4 is 3, while the low digit 5
        // belongs to the restart prompt and must not show up here.
        dlg->setflags(0x35);
        dlg->ShowRun();
        const auto& run = fakes->shell.runs.at(0);
        QCOMPARE(run.owner, 0x10002);
        QCOMPARE(run.icon, 0x7001);
        QCOMPARE(run.workingFolder, 0);
        QCOMPARE(run.title, QByteArray("Запуск"));
        QCOMPARE(run.prompt, QByteArray("Новые параметры вступят в силу после перезагрузки."));
        QCOMPARE(run.option, 3);
        // The reverse case: 0x05 has just the restart bits, giving 5 for ShowRestart and 0 for the
        // ShowRun further down.
        dlg->setflags(0x05);
        dlg->ShowRestart();
        QCOMPARE(fakes->shell.restarts.at(1).option, 5);

        // An icon given to ShowRun takes the property's place; the property stays.
        dlg->ShowRun(0x7009);
        QCOMPARE(fakes->shell.runs.at(1).icon, 0x7009);
        QCOMPARE(fakes->shell.runs.at(1).option, 0);
        QCOMPARE(dlg->hIcon(), 0x7001);
    }

    // ShowFormat hands back the system's answer unchanged. Without arguments the drive, format id
    // and options all go over as 0.
    void format()
    {
        dlg->sethOwner(0x10003);
        fakes->shell.formatAnswer = FormatResult::NoFormat;
        QCOMPARE(dlg->ShowFormat(), FormatResult::NoFormat);
        QCOMPARE(fakes->shell.formats.at(0).owner, 0x10003);
        QCOMPARE(fakes->shell.formats.at(0).drive, 0);
        QCOMPARE(fakes->shell.formats.at(0).formatId, 0);
        QCOMPARE(fakes->shell.formats.at(0).options, 0);

        // An answer that is no named result code shows that the value is passed through, not
        // mapped to a known set.
        fakes->shell.formatAnswer = 0x1234567;
        QCOMPARE(dlg->ShowFormat(2, 3, 4), 0x1234567);
        QCOMPARE(fakes->shell.formats.at(1).drive, 2);
        QCOMPARE(fakes->shell.formats.at(1).formatId, 3);
        QCOMPARE(fakes->shell.formats.at(1).options, 4);
    }

    // The icon dialog works in a fixed buffer of 260 bytes, filled with the file name and padded
    // with NULs. A name ending in a backslash is taken as a folder, and then no dialog opens at
    // all.
    void iconBuffer_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QByteArray>("buffer");

        const QString full(260, QLatin1Char('a'));
        QTest::newRow("empty: 260 NULs") << QString() << true << nuls(260);
        // The path is 22 bytes long, so 238 NULs follow it.
        QTest::newRow("short: padded to 260")
            << QStringLiteral("/usr/share/icons/a.ico") << true
            << QByteArray("/usr/share/icons/a.ico") + nuls(260 - 22);
        // A name of exactly 260 bytes is still accepted and leaves no room for a terminator, so
        // the reader of this buffer has to go by the capacity as well.
        QTest::newRow("260 characters: no NUL") << full << true << full.toLatin1();
        QTest::newRow("trailing backslash: no dialog")
            << QStringLiteral("c:\\icons\\") << false << QByteArray();
        // This name has 301 characters. The backslash test must come before the length test, or
        // the row would raise the error that iconNameTooLong expects.
        QTest::newRow("trailing backslash beyond 260: no dialog, no error")
            << QString(300, QLatin1Char('b')) + QLatin1Char('\\') << false << QByteArray();
        // Only the backslash marks a folder; a forward slash at the end goes into the buffer like
        // any other character, 5 bytes and 255 NULs.
        QTest::newRow("trailing slash is a name")
            << QStringLiteral("/usr/") << true << QByteArray("/usr/") + nuls(255);
    }
    void iconBuffer()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, dialog);
        QFETCH(QByteArray, buffer);
        dlg->setFileName(fileName);
        dlg->sethOwner(0x10001);
        dlg->sethIcon(0x7001);
        dlg->ShowIcon(true);  // cancelled
        QCOMPARE(dlg->hIcon(), 0x7001);
        QCOMPARE(dlg->FileName(), fileName);
        // With no dialog there is no record to look at, so the row ends here after the properties
        // were found unchanged.
        if (!dialog) {
            QVERIFY(fakes->shell.calls.isEmpty());
            return;
        }
        QCOMPARE(fakes->shell.calls, QStringList {QStringLiteral("pickIcon")});
        const auto& asked = fakes->shell.pickIcons.at(0);
        QCOMPARE(asked.owner, 0);  // the change-icon dialog gets no owner
        QCOMPARE(asked.buffer, buffer);
        QCOMPARE(asked.capacity, 260);
        QCOMPARE(asked.index, 0);
    }

    // Texts and the icon buffer reach the system in the locale's code set: one byte per
    // character in CP1251, so a Cyrillic name of 260 characters fills the buffer exactly.
    void textsInCyrillicCodePage()
    {
        // setlocale returns null and changes nothing when the locale is not installed; the byte
        // values below would then be wrong, so the test is skipped.
        if (!std::setlocale(LC_ALL, "ru_RU.CP1251"))
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        dlg->setDialogPrompt(QStringLiteral("Перезагрузка"));
        dlg->ShowRestart();
        QCOMPARE(fakes->shell.restarts.at(0).prompt,
                 QByteArray("\xCF\xE5\xF0\xE5\xE7\xE0\xE3\xF0\xF3\xE7\xEA\xE0"));

        // In UTF-8 this name would take 520 bytes. In CP1251 "я" is the single byte 0xFF, so the
        // 260 characters just fit.
        dlg->setFileName(QString(260, QChar(0x044F)));  // "я"
        dlg->ShowIcon();
        QCOMPARE(fakes->shell.pickIcons.at(0).buffer, QByteArray(260, '\xFF'));
        dlg->setFileName(QStringLiteral("я.ico"));
        dlg->ShowIcon();
        QCOMPARE(fakes->shell.pickIcons.at(1).buffer, QByteArray("\xFF.ico") + nuls(255));
    }

    // One character over the capacity is refused instead of cut short, since a shortened path
    // could name another file. The error comes before any shell call and leaves the icon property
    // alone.
    void iconNameTooLong()
    {
        dlg->setFileName(QString(261, QLatin1Char('a')));
        dlg->sethIcon(0x7001);
        try {
            dlg->ShowIcon();
            QFAIL("no error raised");
        } catch (const SysError& e) {
            QCOMPARE(e.number(), ErrorNumber::InvalidArgument);
        }
        QVERIFY(fakes->shell.calls.isEmpty());
        QCOMPARE(dlg->hIcon(), 0x7001);
    }

    // A path the code page cannot hold is refused before any dialog, never handed over with
    // "?" in it (which could name another file); one it holds goes over in its bytes.
    void pathsInCyrillicCodePage_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("narrow");  // empty: refused
        const QString missing = QStringLiteral("/tmp/café");
        const QString held = QStringLiteral("/tmp/Па");
        const QByteArray heldBytes("/tmp/\xCF\xE0");
        for (const QString& method :
             {QStringLiteral("icon"), QStringLiteral("objectProp"), QStringLiteral("help")}) {
            QTest::addRow("%s, missing letter", qPrintable(method))
                << method << missing << QByteArray();
            QTest::addRow("%s, Cyrillic", qPrintable(method)) << method << held << heldBytes;
        }
    }
    void pathsInCyrillicCodePage()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, narrow);
        if (!std::setlocale(LC_ALL, "ru_RU.CP1251"))
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        dlg->setflags(0x200);  // the object's own sheet
        dlg->sethIcon(0x7001);
        // 55 and the icon 0x7001 are planted values: a refused path must leave both as they are,
        // which shows that the check runs before any state is touched.
        CdlgTestAccess::setLastResult(*dlg, 55);
        const auto call = [&] {
            if (method == u"icon") {
                dlg->setFileName(path);
                dlg->ShowIcon();
            } else if (method == u"objectProp") {
                dlg->ShowObjectProp(path, QStringLiteral("Общие"));
            } else {
                dlg->setHelpFile(path);
                dlg->ShowHelp();
            }
        };
        if (narrow.isEmpty()) {
            try {
                call();
                QFAIL("no error raised");
            } catch (const SysError& e) {
                QCOMPARE(e.number(), ErrorNumber::BadFileName);
            }
            QVERIFY(fakes->shell.calls.isEmpty());
            QCOMPARE(dlg->hIcon(), 0x7001);
            QCOMPARE(CdlgTestAccess::lastResult(*dlg), 55);
            return;
        }
        call();
        QByteArray given;
        // The icon buffer is padded to 260 bytes, so it is cut at the first NUL before comparing;
        // the other two methods record the bare path.
        if (method == u"icon")
            given = bytesUpToNul(fakes->shell.pickIcons.at(0).buffer);
        else if (method == u"objectProp")
            given = fakes->shell.objectProps.at(0).name;
        else
            given = fakes->shell.helps.at(0).file;
        QCOMPARE(given, narrow);
    }

    // Quitting the help engine needs no file: one the code page cannot hold is no error
    // then, and goes over as no file.
    void helpQuitNeedsNoFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("narrow");
        QTest::newRow("missing letter") << QStringLiteral("/tmp/café") << QByteArray();
        QTest::newRow("Cyrillic") << QStringLiteral("/tmp/Па") << QByteArray("/tmp/\xCF\xE0");
        QTest::newRow("none") << QString() << QByteArray();
    }
    void helpQuitNeedsNoFile()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, narrow);
        if (!std::setlocale(LC_ALL, "ru_RU.CP1251"))
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        dlg->setHelpFile(path);
        // Command 2 is the quit command, the one case in which an unconvertible help file is let
        // through as an empty name.
        dlg->setHelpCommand(2);
        fakes->shell.helpAnswer = 1;
        dlg->ShowHelp();
        QCOMPARE(fakes->shell.helps.size(), 1);
        QCOMPARE(fakes->shell.helps.at(0).file, narrow);
        QCOMPARE(fakes->shell.helps.at(0).command, 2);
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
        // The file is dropped only from what is handed over; the property keeps the original text,
        // "é" included.
        QCOMPARE(dlg->HelpFile(), path);
        // Any other command still refuses the file.
        if (path.contains(u'é')) {
            dlg->setHelpCommand(3);
            QVERIFY_THROWS_EXCEPTION(SysError, dlg->ShowHelp());
            QCOMPARE(fakes->shell.helps.size(), 1);
        }
    }

    void iconChosen_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("ShowIcon(True): large") << true;
        QTest::newRow("ShowIcon(): small") << false;
    }
    // Extraction yields a small and a large icon together. The wrapper copies the wanted size for
    // the caller and destroys both extracted ones, so a choice leaves no icon behind except the
    // copy.
    void iconChosen()
    {
        QFETCH(bool, large);
        FakeShellDialogSystem& shell = fakes->shell;
        const qint32 before = shell.newIcon();  // the caller's icon, never destroyed by the class
        dlg->sethIcon(before);
        dlg->setFileName(QStringLiteral("/home/user/значки.ico"));
        shell.pickAnswer = FakeShellDialogSystem::IconChoice {QByteArray("/tmp/выбор.ico"), 3};

        // The small case calls ShowIcon without an argument so that the default value is tested
        // too, not an explicit false.
        if (large)
            dlg->ShowIcon(true);
        else
            dlg->ShowIcon();

        // The order matters: the copy has to be made while its source still exists, so both
        // destroyIcon calls come last.
        QCOMPARE(shell.calls,
                 (QStringList {QStringLiteral("pickIcon"), QStringLiteral("extractIconEx"),
                               QStringLiteral("copyIcon"), QStringLiteral("destroyIcon"),
                               QStringLiteral("destroyIcon")}));
        QCOMPARE(shell.extracts.at(0).file, QByteArray("/tmp/выбор.ico"));
        QCOMPARE(shell.extracts.at(0).index, 3);
        QCOMPARE(shell.extracts.at(0).count, 1);
        QCOMPARE(shell.copied, QList<qint32> {large ? shell.lastLarge : shell.lastSmall});
        QCOMPARE(shell.destroyed, (QList<qint32> {shell.lastSmall, shell.lastLarge}));
        // Only the copy handed to the caller and the caller's old icon are alive.
        QCOMPARE(shell.liveIcons, (QSet<qint32> {before, dlg->hIcon()}));
        QVERIFY(dlg->hIcon() != before);
        // The file picked in the dialog is used for extraction only; FileName keeps what the
        // caller had set.
        QCOMPARE(dlg->FileName(), QStringLiteral("/home/user/значки.ico"));
    }

    // A file may be chosen that yields no icons. Then there is nothing to copy or destroy, and the
    // old icon property must survive instead of being replaced by an empty handle.
    void iconWithoutExtraction()
    {
        dlg->sethIcon(0x7001);
        fakes->shell.pickAnswer =
            FakeShellDialogSystem::IconChoice {QByteArray("/tmp/empty.ico"), 0};
        fakes->shell.extractMakesIcons = false;
        dlg->ShowIcon(true);
        QCOMPARE(fakes->shell.calls,
                 (QStringList {QStringLiteral("pickIcon"), QStringLiteral("extractIconEx")}));
        QCOMPARE(dlg->hIcon(), 0x7001);
    }

    void about()
    {
        dlg->sethOwner(0x10001);
        dlg->setDialogPrompt(QStringLiteral("Копирование файлов под новыми именами"));
        dlg->sethIcon(0x7002);

        // With no name set, ShowAbout stores a single NUL character in AppName and passes it on.
        // The second round starts from that stored value and must give the same one byte, not a
        // longer string.
        for (int call = 0; call < 2; ++call) {
            dlg->ShowAbout();
            QCOMPARE(dlg->AppName(), QString(1, QChar(0)));
            const auto& asked = fakes->shell.abouts.at(call);
            QCOMPARE(asked.appName, nuls(1));
            QCOMPARE(asked.otherText, QByteArray("Копирование файлов под новыми именами"));
            QCOMPARE(asked.owner, 0x10001);
            QCOMPARE(asked.icon, 0x7002);
        }

        dlg->setAppName(QStringLiteral("Tallowick"));
        dlg->ShowAbout();
        dlg->ShowAbout();
        QCOMPARE(dlg->AppName(), QStringLiteral("Tallowick"));
        QCOMPARE(fakes->shell.abouts.at(2).appName, QByteArray("Tallowick"));
        QCOMPARE(fakes->shell.abouts.at(3).appName, QByteArray("Tallowick"));
    }

    // HelpKey travels as the data argument of the help call. The system's answer lands in the last
    // result, and an answer of 0 raises no error.
    void help()
    {
        dlg->sethOwner(0x10001);
        dlg->setHelpFile(QStringLiteral("/usr/share/doc/справка.html"));
        dlg->setHelpCommand(3);
        dlg->setHelpKey(77);
        fakes->shell.helpAnswer = 0;
        dlg->ShowHelp();
        const auto& asked = fakes->shell.helps.at(0);
        QCOMPARE(asked.owner, 0x10001);
        QCOMPARE(asked.file, QByteArray("/usr/share/doc/справка.html"));
        QCOMPARE(asked.command, 3);
        QCOMPARE(asked.data, 77);
        QCOMPARE(dlg->HelpKey(), 77);
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 0);

        fakes->shell.helpAnswer = 1;
        dlg->ShowHelp();
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
    }

    void colorRecord()
    {
        dlg->sethOwner(0x10001);
        // All sixteen low bits are set to show the mask: only 0xF, the lowest four, reaches the
        // record.
        dlg->setflags(0xFFFF);
        dlg->setRGBResult(0x00336699);
        fakes->shell.colorAnswer = 0x00102030;
        dlg->ShowColor();

        const auto& asked = fakes->shell.colors.at(0);
        // The size is that of the 32-bit record: nine members of four bytes each make 36, whatever
        // the pointer size of the test build.
        QCOMPARE(asked.record.lStructSize, 36u);
        QCOMPARE(asked.record.hwndOwner, 0x10001);
        QCOMPARE(asked.record.hInstance, fakes->files.programInstanceValue);
        QCOMPARE(asked.record.rgbResult, 0x00336699u);
        QCOMPARE(asked.record.Flags, 0xFu);
        QCOMPARE(asked.record.lCustData, 0);
        QCOMPARE(asked.record.lpfnHook, 0);
        QCOMPARE(asked.record.lpTemplateName, 0);
        QVERIFY(asked.record.lpCustColors != nullptr);
        // The record's pointer is merely checked for not being null; the colours behind it are
        // compared by content, through the table the fake recorded during the call.
        CustomColorTable fresh;
        fresh.fill(0xFFFFFFFFu);
        QVERIFY(asked.customColors == fresh);

        // The dialog wrote its custom colours back (the fake does); the next call starts
        // from all-0xFFFFFFFF again.
        dlg->setflags(0x12);
        dlg->ShowColor();
        QVERIFY(fakes->shell.colors.at(1).customColors == fresh);
        // 0x12 & 0xF is 2: bit 4 is dropped, as in the first call.
        QCOMPARE(fakes->shell.colors.at(1).record.Flags, 0x2u);
    }

    // On cancel, CancelError decides between two outcomes: off, the colour becomes the marker
    // 88888888 and no error is raised; on, the error is raised and the old colour stays. The last
    // result is 0 in both cases, and 1 after a choice.
    void colorAnswers_data()
    {
        QTest::addColumn<bool>("cancelError");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<qint32>("rgbAfter");
        QTest::addColumn<qint32>("lastResult");

        QTest::newRow("chosen") << false << true << false << 0x00102030 << 1;
        QTest::newRow("chosen with CancelError") << true << true << false << 0x00102030 << 1;
        QTest::newRow("cancelled: marker") << false << false << false << 88888888 << 0;
        QTest::newRow("cancelled with CancelError: error, colour kept")
            << true << false << true << 0x00336699 << 0;
    }
    void colorAnswers()
    {
        QFETCH(bool, cancelError);
        QFETCH(bool, chosen);
        QFETCH(bool, raises);
        QFETCH(qint32, rgbAfter);
        QFETCH(qint32, lastResult);
        dlg->setCancelError(cancelError);
        dlg->setRGBResult(0x00336699);
        if (chosen)
            fakes->shell.colorAnswer = 0x00102030;
        // The error is noted in a flag instead of ending the row, so that the properties can be
        // checked after a raising call as well.
        bool raised = false;
        try {
            dlg->ShowColor();
        } catch (const SysError& e) {
            raised = true;
            QCOMPARE(e.number(), ErrorNumber::CancelError);
        }
        QCOMPARE(raised, raises);
        QCOMPARE(dlg->RGBResult(), rgbAfter);
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), lastResult);
        QCOMPARE(dlg->CancelError(), cancelError);
    }

private:
    // Members are destroyed in reverse order, so with the fakes declared first the wrapper goes
    // before the system it was built on.
    std::unique_ptr<FakeDialogs> fakes;
    std::unique_ptr<Cdlg> dlg;
};

// No GUI application is created, as the dialogs are all faked. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCdlgShell)
#include "test_cdlg_shell.moc"
