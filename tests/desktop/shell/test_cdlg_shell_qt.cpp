// The wrapper's shell methods on this system's real dialogs (offscreen), each dialog
// answered by a timer. Session actions go to a recording stand-in, never to the session.
#include "cdlg_test_access.h"
#include "desktop/files/byte_file_dialog.h"
#include "desktop/files/qt_file_dialog_system.h"
#include "desktop/help_button.h"
#include "desktop/shell/qt_shell_dialog_system.h"
#include "desktop/window_handles.h"
#include "dialogs/cdlg.h"
#include "dialogs/shell_records.h"
#include "fake_print_font_system.h"
#include "fake_session_control.h"
#include "file_helpers.h"
#include "locale_scope.h"
#include "modal_script.h"
#include "platform/path_bytes.h"
#include "platform/sys_error.h"

#include <QApplication>
#include <QBuffer>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// Matches the visible text exactly, so an accelerator mark in a caption would count as a
// difference. Of several buttons with the same text the first one found is returned, and null if
// there is none; callers have to be ready for that.
QPushButton* buttonWithText(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Presses a button of the dialog by its object name. The checks come first because a click on a
// disabled button does nothing and the failure would only show later, as a dialog that stays open.
// A failed QVERIFY here returns from this helper alone: the failure is recorded, but the calling
// lambda goes on. If the click opens another modal dialog, the call returns once that one is
// closed.
void click(QWidget* dialog, const char* objectName)
{
    auto* button = dialog->findChild<QPushButton*>(QLatin1String(objectName));
    QVERIFY2(button, objectName);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// A PNG image of one colour.
QByteArray png(int side, QColor color)
{
    // The format carries an alpha channel, and the fill sets it along with the colour. That is why
    // the pixel checks of this test mask alpha out before they compare.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Low byte first, whatever the byte order of the machine: 0x1234 is appended as 34 12.
void putLe16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}
// The low half goes first, each half low byte first, so 0x00012345 becomes 45 23 01 00.
void putLe32(QByteArray& out, quint32 v)
{
    putLe16(out, quint16(v & 0xFFFF));
    putLe16(out, quint16(v >> 16));
}

// An icon file with one PNG-compressed image per entry.
QByteArray icoFile(const QList<QPair<int, QColor>>& images)
{
    // The images are encoded before anything is written, because the directory at the head of the
    // file states the byte size and position of each one.
    QList<QByteArray> data;
    for (const auto& [side, color] : images)
        data.append(png(side, color));
    QByteArray out;
    putLe16(out, 0);  // reserved
    putLe16(out, 1);  // icon
    putLe16(out, quint16(images.size()));
    // Image data begins behind the 6-byte header and one 16-byte directory entry per image. With
    // three images the first starts at 6 + 16 * 3 = 54.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const int side = images.at(i).first;
        // Width and height have one byte each, and 256 does not fit: the format writes it as 0.
        // The images are square, so the same value goes out twice.
        out.append(char(side >= 256 ? 0 : side)).append(char(side >= 256 ? 0 : side));
        out.append(char(0)).append(char(0));  // colours, reserved
        putLe16(out, 1);  // planes
        putLe16(out, 32);  // bits per pixel
        putLe32(out, quint32(data.at(i).size()));
        putLe32(out, offset);
        // The next image follows directly behind this one. If the first starts at 54 and has 100
        // bytes, the second entry says 154.
        offset += quint32(data.at(i).size());
    }
    // The data has to follow in the order of the entries and without gaps, or the offsets written
    // above point to the wrong bytes.
    for (const QByteArray& d : data)
        out.append(d);
    return out;
}

// The colour in the middle of the icon's pixmap, as 0x00RRGGBB without alpha. The middle is taken
// from the size the image really has, since the pixmap an icon hands out need not measure side by
// side. Expected colours are masked with 0xFFFFFF in the same way before the comparison.
QRgb centre(const QIcon& icon, int side)
{
    const QImage image = icon.pixmap(side, side).toImage();
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

}  // namespace

// The Show methods run modal dialogs and return only when these are closed, so a test sets up its
// Answer or ModalScript first, calls the method, and then compares what the lambda stored in local
// variables. Those variables are declared before the answer because it writes to them during the
// call. Checks on the stored values stand after the call: a QVERIFY inside a lambda leaves only
// the lambda, and the test function carries on.
class TestCdlgShellQt : public QObject {
    Q_OBJECT

public slots:
    // The desktop services call this by its name through the meta-object system, so it has to
    // remain a slot that takes one QUrl. It only records the address, and no viewer is started for
    // it.
    void openHelp(const QUrl& url) { opened.append(url); }

private slots:
    void init()
    {
        session = std::make_unique<FakeSessionControl>();
        files = std::make_unique<QtFileDialogSystem>();
        shell = std::make_unique<QtShellDialogSystem>(*session);
        printFont = std::make_unique<FakePrintFontSystem>();
        dlg = std::make_unique<Cdlg>(DialogSystem {*files, *shell, *printFont});
        owner = std::make_unique<QWidget>();
        owner->show();
        // The wrapper knows its owner as a number from the handle table, not as a pointer. The
        // dialogs are expected to turn it back into this widget as their parent, which colorChosen
        // checks.
        dlg->sethOwner(WindowHandles::handleFor(owner.get()));
        opened.clear();
    }
    // The wrapper goes before the window whose handle it holds. It is also gone by the time the
    // next init() replaces the systems it was built on.
    void cleanup()
    {
        dlg.reset();
        owner.reset();
    }

    // The rows combine three bits: 1 starts the dialog with RGBResult, 2 opens it with the custom
    // colour part shown, 4 disables the button that would show it. In 0x7 bits 2 and 4 meet: the
    // part is open from the start and the button is off. With 0x3 the button is off as well, since
    // there is nothing left to reveal.
    void colorChosen_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<bool>("customShown");
        QTest::addColumn<bool>("defineEnabled");
        QTest::newRow("compact") << 0x1 << false << true;
        QTest::newRow("full open") << 0x3 << true << false;
        QTest::newRow("prevent full open") << 0x5 << false << false;
        QTest::newRow("both: opens full, no button") << 0x7 << true << false;
    }
    void colorChosen()
    {
        QFETCH(qint32, flags);
        QFETCH(bool, customShown);
        QFETCH(bool, defineEnabled);
        // Qt keeps custom colours for the whole process, not per dialog. Red in slot 0 has to be
        // replaced by the wrapper's own table when the dialog opens; if it were still there,
        // custom0 would not be white.
        QColorDialog::setCustomColor(0, Qt::red);  // left over from an earlier dialog
        dlg->setflags(flags);
        // Red is in the lowest byte: 0x00336699 means red 0x99, green 0x66, blue 0x33, which is
        // the QColor expected as the initial colour below.
        dlg->setRGBResult(0x00336699);  // 0x00BBGGRR
        QColor initial, custom0;
        bool pickerShown = false, defineOn = false, revealed = false;
        Answer answer(QStringLiteral("colorDialog"), [&](QWidget* w) {
            auto* dialog = qobject_cast<QColorDialog*>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->parentWidget(), owner.get());
            initial = dialog->currentColor();
            custom0 = QColorDialog::customColor(0);
            // The picker's class is private to Qt and cannot be named in a cast, so it is found by
            // its class name. Whether it is visible tells if the custom colour part of the dialog
            // is open.
            QWidget* picker = nullptr;
            for (QWidget* c : dialog->findChildren<QWidget*>())
                if (QByteArray(c->metaObject()->className()) == "QColorPicker")
                    picker = c;
            QVERIFY(picker);
            pickerShown = picker->isVisible();
            auto* define = dialog->findChild<QPushButton*>(QStringLiteral("defineCustomColors"));
            QVERIFY(define);
            defineOn = define->isEnabled();
            if (defineOn) {
                // Clicked only where the button is enabled; in the compact row this has to bring
                // up the picker that was hidden a moment ago. In the other rows revealed stays
                // false and is not checked.
                QTest::mouseClick(define, Qt::LeftButton);
                revealed = picker->isVisible();
            }
            dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
            dialog->accept();
        });
        dlg->ShowColor();
        QVERIFY(answer.answered());
        QCOMPARE(initial, QColor(0x99, 0x66, 0x33));
        QCOMPARE(custom0, QColor(Qt::white));  // the table's 0xFFFFFFFF entries
        QCOMPARE(pickerShown, customShown);
        QCOMPARE(defineOn, defineEnabled);
        if (defineEnabled)
            QVERIFY(revealed);
        // The way back has the same byte order: red 0x10, green 0x20 and blue 0x30 give
        // 0x00302010.
        QCOMPARE(dlg->RGBResult(), 0x00302010);
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
    }

    // Without bit 1 the colour in RGBResult is ignored and the dialog begins with black. The
    // dialog is also cancelled here with CancelError off: the call returns normally, the last
    // result is 0, and RGBResult is overwritten with 88888888 instead of keeping its old value.
    void colorWithoutInitFlagStartsBlack()
    {
        dlg->setflags(0x0);
        dlg->setRGBResult(0x00336699);
        QColor initial;
        Answer answer(QStringLiteral("colorDialog"), [&](QWidget* w) {
            initial = qobject_cast<QColorDialog*>(w)->currentColor();
            qobject_cast<QDialog*>(w)->reject();
        });
        dlg->ShowColor();
        QVERIFY(answer.answered());
        QCOMPARE(initial, QColor(Qt::black));
        QCOMPARE(dlg->RGBResult(), 88888888);
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 0);
    }

    // With bit 8 of flags the colour dialog has a Help button; it shows the dialog's help and
    // leaves the dialog open.
    void colorHelpButton_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::newRow("help") << qint32(0x8);
        // 0x7 sets all three bits below the help bit, so the row also shows that none of them
        // brings the button.
        QTest::newRow("no help") << qint32(0x7);
    }
    void colorHelpButton()
    {
        QFETCH(qint32, flags);
        dlg->setflags(flags);
        // Stays empty if the dialog has no Help button, which is different from a button that
        // shows an empty text. The number of the row alone decides which is expected: 0x8 has the
        // bit, 0x7 does not.
        std::optional<QString> help;
        bool stillOpen = false;
        Answer answer(QStringLiteral("colorDialog"), [&](QWidget* w) {
            help = pressHelp(w);
            stillOpen = w->isVisible();
            qobject_cast<QDialog*>(w)->reject();
        });
        dlg->ShowColor();
        QVERIFY(answer.answered());
        QCOMPARE(help.has_value(), bool(flags & 0x8));
        if (help) {
            QCOMPARE(*help, HelpButton::colorHelp());
            QVERIFY(stillOpen);
        }
    }

    // With CancelError on, cancelling raises an error instead of returning. RGBResult then keeps
    // the colour it had, unlike the quiet cancel above, which replaces it.
    void colorCancelError()
    {
        dlg->setCancelError(true);
        dlg->setRGBResult(0x00336699);
        Answer answer(QStringLiteral("colorDialog"),
                      [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        // Written as try and catch because the error's number matters and not just its type. QFAIL
        // ends the test if ShowColor returns normally.
        try {
            dlg->ShowColor();
            QFAIL("no error raised");
        } catch (const SysError& e) {
            QCOMPARE(e.number(), ErrorNumber::CancelError);
        }
        QCOMPARE(dlg->RGBResult(), 0x00336699);
    }

    // The backend itself loads the table and writes the user's custom colours back.
    void colorCustomTable()
    {
        CustomColorTable table;
        // Black in all entries makes changes easy to see: after the dialog only entries 3 and 5
        // may differ from 0, the first set here and the second by the user.
        table.fill(0x00000000);
        table[3] = 0x000000FF;  // red
        ChooseColorRecord record;
        record.lStructSize = kChooseColorRecordSize;
        record.lpCustColors = &table;
        QColor loaded;
        Answer answer(QStringLiteral("colorDialog"), [&](QWidget* w) {
            loaded = QColorDialog::customColor(3);
            QColorDialog::setCustomColor(5, QColor(0, 0, 255));
            qobject_cast<QDialog*>(w)->accept();
        });
        // Calls the shell system directly, so the table belongs to this test and can be read
        // afterwards. Blue set in the dialog comes back as 0x00FF0000, since blue is the highest
        // of the three colour bytes, while entries 3 and 0 come back as they went in.
        QCOMPARE(shell->chooseColor(record), 1);
        QCOMPARE(loaded, QColor(255, 0, 0));
        QCOMPARE(table[5], 0x00FF0000u);
        QCOMPARE(table[3], 0x000000FFu);
        QCOMPARE(table[0], 0x00000000u);

        // The copy differs from the record just accepted in its size field alone, so the 0
        // returned can only come from the size check.
        ChooseColorRecord wrongSize = record;
        wrongSize.lStructSize = 40;
        QCOMPARE(shell->chooseColor(wrongSize), 0);
    }

    void about()
    {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::green);
        // addIcon gives a handle for the icon, and the wrapper's property holds that number. The
        // green pixel read from the box below shows that the handle led back to this image.
        dlg->sethIcon(shell->addIcon(QIcon(QPixmap::fromImage(image))));
        dlg->setAppName(QStringLiteral("Tallowick"));
        dlg->setDialogPrompt(QStringLiteral("Копирование файлов под новыми именами"));
        QString title, name, other;
        QRgb iconColour = 0;
        Answer answer(QStringLiteral("aboutBox"), [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            name = box->text();
            other = box->informativeText();
            const QImage shown = box->iconPixmap().toImage();
            iconColour = shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFFFFFF;
            box->accept();
        });
        dlg->ShowAbout();
        QVERIFY(answer.answered());
        QCOMPARE(title, QStringLiteral("О программе Tallowick"));
        QCOMPARE(name, QStringLiteral("Tallowick"));
        QCOMPARE(other, QStringLiteral("Копирование файлов под новыми именами"));
        QCOMPARE(iconColour, QColor(Qt::green).rgb() & 0xFFFFFF);

        // No name: the box shows none, and the property keeps its one NUL character.
        dlg->setAppName(QString());
        // The title also loses the name and the space before it. The property itself is a string
        // of length 1 that holds a NUL, so it is not equal to the empty text the box shows.
        Answer second(QStringLiteral("aboutBox"), [&](QWidget* w) {
            name = qobject_cast<QMessageBox*>(w)->text();
            title = w->windowTitle();
            qobject_cast<QDialog*>(w)->accept();
        });
        dlg->ShowAbout();
        QVERIFY(second.answered());
        QCOMPARE(name, QString());
        QCOMPARE(title, QStringLiteral("О программе"));
        QCOMPARE(dlg->AppName(), QString(1, QChar(0)));
    }

    // Follows a command line from the dialog to a started process. The proof is a file the program
    // creates, looked for on disk, and not a return value.
    void runStartsProgram()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // No shell: the semicolon is part of the one file name touch is given.
        const QString marker = dir.filePath(QStringLiteral("marker one;x"));
        dlg->setDialogTitle(QStringLiteral("Запуск"));
        dlg->setDialogPrompt(QStringLiteral("Введите команду"));
        dlg->setflags(0x10);  // no browse button
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::green);
        dlg->sethIcon(shell->addIcon(QIcon(QPixmap::fromImage(image))));
        QString title, prompt;
        bool browse = true;
        QRgb iconColour = 0;
        Answer answer(QStringLiteral("runDialog"), [&](QWidget* w) {
            title = w->windowTitle();
            auto* icon = w->findChild<QLabel*>(QStringLiteral("icon"));
            QVERIFY(icon);
            const QImage shown = icon->pixmap().toImage();
            iconColour = shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFFFFFF;
            auto* label = w->findChild<QLabel*>(QStringLiteral("prompt"));
            QVERIFY(label);
            prompt = label->text();
            browse = w->findChild<QPushButton*>(QStringLiteral("browse")) != nullptr;
            auto* command = w->findChild<QLineEdit*>(QStringLiteral("command"));
            QVERIFY(command);
            // The file name contains a space, so it is put in quotes to reach touch as one
            // argument.
            command->setText(QStringLiteral("touch \"%1\"").arg(marker));
            click(w, "ok");
        });
        dlg->ShowRun();
        QVERIFY(answer.answered());
        QCOMPARE(title, QStringLiteral("Запуск"));
        QCOMPARE(prompt, QStringLiteral("Введите команду"));
        QVERIFY(!browse);
        QCOMPARE(iconColour, QColor(Qt::green).rgb() & 0xFFFFFF);
        // The started program runs on its own, and ShowRun may return before touch has made the
        // file, so the test polls for up to five seconds. The check for a file named x comes after
        // this wait, when touch is known to have run.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x"))));

        // The next run dialog offers the command line last started.
        QString preset;
        // The preset is read from the same wrapper in a second call, and has to be the whole line
        // with its quotes, not only the program's name.
        Answer again(QStringLiteral("runDialog"), [&](QWidget* w) {
            preset = w->findChild<QLineEdit*>(QStringLiteral("command"))->text();
            qobject_cast<QDialog*>(w)->reject();
        });
        dlg->ShowRun();
        QVERIFY(again.answered());
        QCOMPARE(preset, QStringLiteral("touch \"%1\"").arg(marker));
    }

    // Option 4: a program named with its folder starts in that folder.
    void runInProgramFolder()
    {
        // The script creates its file by a relative name, so the file lands in whatever folder the
        // process was started in. It is found beside the script only if that folder was the
        // working directory.
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("mark"));
        QVERIFY(writeFile(program, "#!/bin/sh\ntouch started-here\n"));
        // The script needs the execute bit to be started as a program; without it the dialog would
        // have nothing it can run.
        QVERIFY(
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        dlg->setflags(0x40);
        Answer answer(QStringLiteral("runDialog"), [&](QWidget* w) {
            w->findChild<QLineEdit*>(QStringLiteral("command"))->setText(program);
            click(w, "ok");
        });
        dlg->ShowRun();
        QVERIFY(answer.answered());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("started-here"))), 5000);
    }

    void runUnknownProgramStaysOpen()
    {
        dlg->setflags(0x80 | 0x20);  // no label, no default text
        // The start values are the opposite of what is expected, so the checks fail if the answer
        // did not run: prompt has to turn false, browse true, and preset from "unset" to empty.
        bool prompt = true, browse = false, stillOpen = false;
        QString preset = QStringLiteral("unset"), refusal;
        // The refusal is a message box over the run dialog, which then stays open.
        Answer message(QStringLiteral("runRefused"), [&](QWidget* w) {
            refusal = qobject_cast<QMessageBox*>(w)->text();
            qobject_cast<QDialog*>(w)->accept();
        });
        // Two answers are set up because the refusal opens while the click on OK is still being
        // handled. The message box is answered inside that click, and only then can stillOpen be
        // read.
        Answer answer(QStringLiteral("runDialog"), [&](QWidget* w) {
            prompt = w->findChild<QLabel*>(QStringLiteral("prompt")) != nullptr;
            browse = w->findChild<QPushButton*>(QStringLiteral("browse")) != nullptr;
            auto* command = w->findChild<QLineEdit*>(QStringLiteral("command"));
            preset = command->text();
            command->setText(QStringLiteral("/nonexistent/tallowick-no-such-program --flag"));
            click(w, "ok");  // returns once the refusal is answered
            stillOpen = w->isVisible();
            qobject_cast<QDialog*>(w)->reject();
        });
        dlg->ShowRun();
        QVERIFY(answer.answered());
        QVERIFY(message.answered());
        QVERIFY(!prompt);
        QVERIFY(browse);
        QVERIFY2(refusal.contains(QStringLiteral("tallowick-no-such-program")),
                 qPrintable(refusal));
        QVERIFY(stillOpen);
        QCOMPARE(preset, QString());
    }

    // The kind of object is taken from the hexadecimal digit at 0x100, so 0x800 is kind 8. It
    // raises CannotStart rather than showing a box or a sheet.
    void displaySettingsCannotStart()
    {
        dlg->setflags(0x800);
        try {
            dlg->ShowObjectProp();
            QFAIL("no error raised");
        } catch (const SysError& e) {
            QCOMPARE(e.number(), ErrorNumber::CannotStart);
        }
    }

    void changeIcon_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("side");
        QTest::newRow("ShowIcon(True)") << true << 32;
        QTest::newRow("ShowIcon()") << false << 16;
    }
    void changeIcon()
    {
        QFETCH(bool, large);
        QFETCH(int, side);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("значки.ico"));
        // Three sizes in three colours tell the entries apart. Row 2 is the blue image of 48
        // pixels, while the sizes asked for are 32 and 16, which the green and red images have. A
        // blue result therefore shows that the chosen row decides, and not the entry whose size
        // fits best.
        QVERIFY(writeFile(path, icoFile({{16, Qt::red}, {32, Qt::green}, {48, Qt::blue}})));

        dlg->setFileName(path);
        dlg->sethIcon(0);
        int listed = -1;
        QString shownPath;
        Answer answer(QStringLiteral("iconPicker"), [&](QWidget* w) {
            auto* icons = w->findChild<QListWidget*>(QStringLiteral("icons"));
            QVERIFY(icons);
            listed = icons->count();
            shownPath = w->findChild<QLineEdit*>(QStringLiteral("path"))->text();
            icons->setCurrentRow(2);
            click(w, "ok");
        });
        dlg->ShowIcon(large);
        QVERIFY(answer.answered());
        QCOMPARE(listed, 3);
        QCOMPARE(shownPath, path);
        QVERIFY(dlg->hIcon() != 0);
        const QIcon chosen = shell->icon(dlg->hIcon());
        QVERIFY(!chosen.isNull());
        // The argument of ShowIcon decides the size of the icon handed over: 32 pixels with True
        // and 16 without, although the chosen image has 48.
        QCOMPARE(chosen.availableSizes().value(0), QSize(side, side));
        QCOMPARE(centre(chosen, side), QColor(Qt::blue).rgb() & 0xFFFFFF);
        QCOMPARE(shell->iconCount(), 1);  // both extracted icons destroyed
        QCOMPARE(dlg->FileName(), path);

        // Cancelled: nothing changes, nothing is made.
        const qint32 before = dlg->hIcon();
        // The count is compared as well as the handle: an icon made and then left behind would
        // raise it to 2 even with hIcon unchanged.
        Answer cancel(QStringLiteral("iconPicker"),
                      [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        dlg->ShowIcon(large);
        QVERIFY(cancel.answered());
        QCOMPARE(dlg->hIcon(), before);
        QCOMPARE(shell->iconCount(), 1);
    }

    // Neither file has a list of images inside, so the picker has to show exactly one entry. OK is
    // pressed without choosing a row, which means that the entry is already selected. The PNG has
    // 24 pixels and the SVG 64; both have to give a magenta icon when the large one is asked for.
    void changeIconSingleImageFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("png") << QStringLiteral("one.png") << png(24, Qt::magenta);
        QTest::newRow("svg")
            << QStringLiteral("one.svg")
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
                          "<rect width='64' height='64' fill='#ff00ff'/></svg>");
    }
    void changeIconSingleImageFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(writeFile(path, content));
        dlg->setFileName(path);
        int listed = -1;
        Answer answer(QStringLiteral("iconPicker"), [&](QWidget* w) {
            listed = w->findChild<QListWidget*>(QStringLiteral("icons"))->count();
            click(w, "ok");
        });
        dlg->ShowIcon(true);
        QVERIFY(answer.answered());
        QCOMPARE(listed, 1);
        QCOMPARE(centre(shell->icon(dlg->hIcon()), 32), QColor(Qt::magenta).rgb() & 0xFFFFFF);
    }

    void changeIconOtherFile()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.ico"));
        const QString second = dir.filePath(QStringLiteral("second.png"));
        QVERIFY(writeFile(first, icoFile({{16, Qt::red}})));
        QVERIFY(writeFile(second, png(64, Qt::yellow)));

        dlg->setFileName(first);
        Answer answer(QStringLiteral("iconPicker"), [&](QWidget* w) {
            auto* path = w->findChild<QLineEdit*>(QStringLiteral("path"));
            path->setText(second);
            // Setting the text from code does not emit this signal, which normally comes from
            // Enter or from leaving the field. It is sent by hand so that the picker reads the
            // second file before OK is pressed.
            QMetaObject::invokeMethod(path, "editingFinished");
            click(w, "ok");
        });
        dlg->ShowIcon(true);
        QVERIFY(answer.answered());
        QCOMPARE(centre(shell->icon(dlg->hIcon()), 32), QColor(Qt::yellow).rgb() & 0xFFFFFF);
        // The icon comes from the second file, yellow and not red, yet the FileName property still
        // names the first one: the path typed in the picker is not written back.
        QCOMPARE(dlg->FileName(), first);
    }

    void propertySheet()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("отчёт.txt"));
        QVERIFY(writeFile(path, QByteArray(1234, 'x')));
        // Read and write for the owner and read for the group, mode 0640, is what the sheet has to
        // show as rw-r-----.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

        dlg->setflags(0x200);
        QString page, name, location, size, mode;
        Answer answer(QStringLiteral("propertySheet"), [&](QWidget* w) {
            auto* pages = w->findChild<QTabWidget*>(QStringLiteral("pages"));
            QVERIFY(pages);
            page = pages->tabText(pages->currentIndex());
            name = w->findChild<QLabel*>(QStringLiteral("name"))->text();
            location = w->findChild<QLabel*>(QStringLiteral("location"))->text();
            size = w->findChild<QLabel*>(QStringLiteral("size"))->text();
            mode = w->findChild<QLabel*>(QStringLiteral("mode"))->text();
            qobject_cast<QDialog*>(w)->reject();
        });
        dlg->ShowObjectProp(path, QStringLiteral("Права"));
        QVERIFY(answer.answered());
        QCOMPARE(page, QStringLiteral("Права"));
        QCOMPARE(name, QStringLiteral("отчёт.txt"));
        QCOMPARE(location, QFileInfo(path).absolutePath());
        // The number is formatted with the current locale, since 1234 may be shown with a group
        // separator. Only the number is looked for, as the label can hold more text around it.
        QVERIFY2(size.contains(QLocale().toString(1234)), qPrintable(size));
        QCOMPARE(mode, QStringLiteral("rw-r-----"));
    }

    void propertySheetOfFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("inner")));
        // The hidden file has to be counted like the plain one: one folder and two files. The
        // entries for the folder itself and its parent are not counted.
        for (const char* name : {"a.txt", ".hidden"})
            QVERIFY(writeFile(dir.filePath(QLatin1String(name)), {}));
        dlg->setflags(0x200);
        QString page, type, content;
        Answer answer(QStringLiteral("propertySheet"), [&](QWidget* w) {
            auto* pages = w->findChild<QTabWidget*>(QStringLiteral("pages"));
            page = pages->tabText(pages->currentIndex());
            type = w->findChild<QLabel*>(QStringLiteral("type"))->text();
            content = w->findChild<QLabel*>(QStringLiteral("size"))->text();
            qobject_cast<QDialog*>(w)->reject();
        });
        dlg->ShowObjectProp(dir.path(), QStringLiteral("Нет такой вкладки"));
        QVERIFY(answer.answered());
        QCOMPARE(page, QStringLiteral("Общие"));  // an unknown page: the first one
        QCOMPARE(type, QStringLiteral("Папка"));
        QCOMPARE(content, QStringLiteral("Папок: 1, файлов: 2"));
    }

    // /etc exists, so in its two rows it is the kind taken from flags that leads to the "not
    // found" box, not the name. The other two rows have a usable kind and a name that does not
    // exist.
    void propertySheetMissingObject_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << 0x200 << QStringLiteral("/nonexistent/отчёт.txt");
        QTest::newRow("selector 0: empty path") << 0x000 << QStringLiteral("/etc");
        QTest::newRow("selector 7: no recycle folder here") << 0x700 << QStringLiteral("/etc");
        QTest::newRow("unknown printer") << 0x100 << QStringLiteral("tallowick-no-such-printer");
    }
    void propertySheetMissingObject()
    {
        QFETCH(qint32, flags);
        QFETCH(QString, name);
        dlg->setflags(flags);
        bool sheet = false;
        Answer answer(QStringLiteral("objectNotFound"),
                      [&](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
        // A property sheet is not expected here. This answer closes one if it appears and notes
        // it, so a wrong result ends as a failed check instead of a dialog that waits for the
        // user.
        Answer noSheet(QStringLiteral("propertySheet"), [&](QWidget* w) {
            sheet = true;
            qobject_cast<QDialog*>(w)->reject();
        });
        dlg->ShowObjectProp(name, QStringLiteral("Общие"));
        QVERIFY(answer.answered());
        QVERIFY(!sheet);
    }

    // ShowRestart chooses its action by flags: 0 logs out, 1 powers off and 0xFF reboots.
    // ShowShutDown is tried with 0, which there means power off. A declined question must leave no
    // request at all, whatever the flags say.
    void sessionPrompts_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("action");  // SessionAction, -1: none asked for
        const int powerOff = int(SessionAction::PowerOff);
        const int reboot = int(SessionAction::Reboot);
        const int logOut = int(SessionAction::LogOut);
        QTest::newRow("shut down declined") << false << 0 << false << -1;
        QTest::newRow("shut down confirmed") << false << 0 << true << powerOff;
        QTest::newRow("restart 0 declined") << true << 0 << false << -1;
        QTest::newRow("restart 2 declined") << true << 2 << false << -1;
        QTest::newRow("restart 0 confirmed: log out") << true << 0 << true << logOut;
        QTest::newRow("restart 1 confirmed: power off") << true << 1 << true << powerOff;
        QTest::newRow("restart 0xFF confirmed: reboot") << true << 0xFF << true << reboot;
    }
    void sessionPrompts()
    {
        QFETCH(bool, restart);
        QFETCH(qint32, flags);
        QFETCH(bool, confirm);
        QFETCH(int, action);
        dlg->setflags(flags);
        dlg->setDialogPrompt(QStringLiteral("Параметры изменены."));
        QString text;
        Answer answer(QStringLiteral("sessionConfirm"), [&](QWidget* w) {
            text = qobject_cast<QMessageBox*>(w)->text();
            QPushButton* button =
                buttonWithText(w, confirm ? QStringLiteral("Да") : QStringLiteral("Нет"));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        if (restart)
            dlg->ShowRestart();
        else
            dlg->ShowShutDown();
        QVERIFY(answer.answered());
        // Only the restart question begins with DialogPrompt; the shut down question has to ignore
        // it even though it is set in both cases.
        QCOMPARE(text.startsWith(QStringLiteral("Параметры изменены.")), restart);
        // The whole list is compared, so a second request or a different one fails as well.
        if (action < 0)
            QVERIFY(session->requests.isEmpty());
        else
            QCOMPARE(session->requests, QList<SessionAction> {SessionAction(action)});
    }

    void sessionRefusedIsShown()
    {
        session->accept = false;
        session->refusal = QStringLiteral("Interactive authentication required.");
        QString shown;
        Answer refused(QStringLiteral("sessionRefused"), [&](QWidget* w) {
            shown = qobject_cast<QMessageBox*>(w)->text();
            qobject_cast<QDialog*>(w)->accept();
        });
        Answer answer(QStringLiteral("sessionConfirm"), [&](QWidget* w) {
            QTest::mouseClick(buttonWithText(w, QStringLiteral("Да")), Qt::LeftButton);
        });
        dlg->ShowShutDown();
        QVERIFY(answer.answered());
        QVERIFY(refused.answered());
        QVERIFY(shown.contains(QStringLiteral("Interactive authentication required.")));
        QCOMPARE(session->requests.size(), 1);
    }

    // The only dialog answered is the refusal, and the result is NoFormat once it is closed.
    void formatNeverFormats()
    {
        Answer answer(QStringLiteral("formatRefused"),
                      [](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
        QCOMPARE(dlg->ShowFormat(), FormatResult::NoFormat);
        QVERIFY(answer.answered());
    }

    void help()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("справка.html"));
        QVERIFY(writeFile(path, "<html><body>Справка</body></html>"));
        // Handlers are registered per scheme and for the whole process. While this one is set,
        // file addresses go to openHelp() and not to a viewer on the desktop, and it is removed
        // when the test is done.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openHelp");

        dlg->setHelpFile(path);
        dlg->setHelpCommand(3);
        dlg->setHelpKey(5);
        dlg->ShowHelp();
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
        QCOMPARE(opened, QList<QUrl> {QUrl::fromLocalFile(path)});
        QCOMPARE(dlg->HelpKey(), 5);

        // Quit counts as success although there is nothing to open: the result is 1 and the list
        // still has the one address from the first call.
        dlg->setHelpCommand(HelpCommandValue::Quit);
        dlg->ShowHelp();
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
        QCOMPARE(opened.size(), 1);

        dlg->setHelpCommand(3);
        // A help file that does not exist gives result 0 without raising an error, and no address
        // is passed on.
        dlg->setHelpFile(dir.filePath(QStringLiteral("нет.html")));
        dlg->ShowHelp();
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 0);
        QCOMPARE(opened.size(), 1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // Under a single-byte code set, a folder and files named in its bytes, which the toolkit
    // cannot read, are found by the icon picker, the property sheet and help.
    void singleByteNames()
    {
        // The locale has to be in force before any name is made, because the conversion between
        // text and file name bytes depends on it.
        LocaleScope locale("ru_RU.CP1251");
        if (!locale.ok())
            QSKIP("the locale is not generated on this machine");
        ByteNamedTempDir temp;
        const QByteArray folderBytes = temp.bytes("\xCF\xE0\xEF\xEA\xE0");
        // The folder is made with the system call on raw bytes, and the files are written by bytes
        // too, so what is on disk does not depend on how the toolkit would encode the names. The
        // paths given to the wrapper are the same names as text, and the comparison of the encoded
        // icon path makes sure both forms mean the same file.
        QCOMPARE(::mkdir(folderBytes.constData(), 0755), 0);
        const QByteArray iconBytes = folderBytes + "/\xE7\xED\xE0\xF7\xEA\xE8.ico";
        const QByteArray helpBytes = folderBytes + "/\xF1\xEF\xF0\xE0\xE2\xEA\xE0.html";
        const QByteArray iconData = icoFile({{16, Qt::red}, {32, Qt::green}});
        QVERIFY(writeFileBytes(iconBytes, iconData));
        QVERIFY(writeFileBytes(helpBytes, "<html></html>"));
        const QString folder = temp.filePath(QStringLiteral("Папка"));
        const QString iconPath = folder + QStringLiteral("/значки.ico");
        QCOMPARE(PathBytes::encode(iconPath), std::optional<QByteArray>(iconBytes));

        dlg->setFileName(iconPath);
        int listed = -1;
        QString shownPath;
        Answer icon(QStringLiteral("iconPicker"), [&](QWidget* w) {
            auto* icons = w->findChild<QListWidget*>(QStringLiteral("icons"));
            listed = icons->count();
            shownPath = w->findChild<QLineEdit*>(QStringLiteral("path"))->text();
            icons->setCurrentRow(1);
            click(w, "ok");
        });
        dlg->ShowIcon(true);
        QVERIFY(icon.answered());
        QCOMPARE(listed, 2);
        QCOMPARE(shownPath, iconPath);

        // The file picked with "Обзор...", from a folder named in the code set.
        dlg->setFileName(folder + QStringLiteral("/нет.ico"));
        // The wrapper is given a file that is not there but whose folder is, so the browse dialog
        // has a folder to start in. The list has to show the icon file and leave out the HTML file
        // beside it.
        QStringList browsed;
        // The click is put off to the next turn of the event loop because it runs the file dialog
        // and would not return until that is closed. This way the answer is finished at once and
        // the script can deal with the dialogs that follow.
        Answer browse(QStringLiteral("iconPicker"),
                      [&](QWidget* w) { QTimer::singleShot(0, w, [w] { click(w, "browse"); }); });
        // The steps are taken in order, the file dialog first and the picker again after it. A
        // step returns false for a window that is not the one it is meant for.
        ModalScript pick({[&](QWidget* w) {
                              if (!qobject_cast<ByteFileDialog*>(w))
                                  return false;
                              auto* entries =
                                  w->findChild<QListWidget*>(QStringLiteral("listView"));
                              for (int i = 0; i < entries->count(); ++i)
                                  browsed << entries->item(i)->text();
                              w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                                  ->setText(QStringLiteral("значки.ico"));
                              // Queued, so that the step has returned before the dialog begins to
                              // close.
                              QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
                              return true;
                          },
                          [&](QWidget* w) {
                              if (w->objectName() != QStringLiteral("iconPicker"))
                                  return false;
                              // Read after the file dialog has closed: the bare name typed there
                              // has to come back joined to the folder, and the two images of the
                              // file have to be listed.
                              shownPath = w->findChild<QLineEdit*>(QStringLiteral("path"))->text();
                              listed = w->findChild<QListWidget*>(QStringLiteral("icons"))->count();
                              qobject_cast<QDialog*>(w)->reject();
                              return true;
                          }});
        dlg->ShowIcon(true);
        QVERIFY(browse.answered());
        QVERIFY(pick.finished());
        QCOMPARE(browsed, QStringList {QStringLiteral("значки.ico")});
        QCOMPARE(shownPath, iconPath);
        QCOMPARE(listed, 2);
        // The picker was cancelled this time, so this is still the icon chosen in the first call,
        // row 1 with the green image of 32 pixels.
        QVERIFY(dlg->hIcon() != 0);
        QCOMPARE(centre(shell->icon(dlg->hIcon()), 32), QColor(Qt::green).rgb() & 0xFFFFFF);

        dlg->setflags(0x200);
        for (const QString& object : {folder, iconPath}) {
            QString name, location, size;
            Answer sheet(QStringLiteral("propertySheet"), [&](QWidget* w) {
                name = w->findChild<QLabel*>(QStringLiteral("name"))->text();
                location = w->findChild<QLabel*>(QStringLiteral("location"))->text();
                size = w->findChild<QLabel*>(QStringLiteral("size"))->text();
                qobject_cast<QDialog*>(w)->reject();
            });
            dlg->ShowObjectProp(object, QStringLiteral("Общие"));
            QVERIFY2(sheet.answered(), qPrintable(object));
            // Folder and name are shown on separate labels; joined with a slash they have to give
            // back the path asked for, with no character lost in the conversion.
            QCOMPARE(location + u'/' + name, object);
            if (object == folder)
                QCOMPARE(size, QStringLiteral("Папок: 0, файлов: 2"));
            else
                QVERIFY2(size.contains(QLocale().toString(iconData.size())), qPrintable(size));
        }

        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openHelp");
        dlg->setHelpFile(folder + QStringLiteral("/справка.html"));
        dlg->setHelpCommand(3);
        dlg->ShowHelp();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
        QCOMPARE(opened.size(), 1);
        // The address is compared as bytes. Without its scheme it is "//" and the percent-encoded
        // path, and decoding the percent signs gives the raw name on disk. A comparison as text
        // would not do, because these bytes are not valid UTF-8.
        QCOMPARE(QByteArray::fromPercentEncoding(opened.value(0).toEncoded(QUrl::RemoveScheme)),
                 "//" + helpBytes);
    }

private:
    std::unique_ptr<FakeSessionControl> session;
    std::unique_ptr<QtFileDialogSystem> files;
    std::unique_ptr<QtShellDialogSystem> shell;
    std::unique_ptr<FakePrintFontSystem> printFont;  // not used here
    std::unique_ptr<Cdlg> dlg;
    std::unique_ptr<QWidget> owner;
    // Filled by openHelp() and emptied in init(), so the counts in the help tests start from zero.
    QList<QUrl> opened;
};

QTEST_MAIN(TestCdlgShellQt)
#include "test_cdlg_shell_qt.moc"
