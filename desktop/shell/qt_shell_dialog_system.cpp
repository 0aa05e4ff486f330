/*
 * Answers shell dialog requests that arrive as integer handles, byte strings and option bits, by
 * showing modal Qt dialogs or handing the work to the desktop. Methods decode their byte arguments
 * up to the NUL, resolve the owner handle to a window, run the dialog and turn the outcome into
 * the integer the caller expects. Session requests share confirmAndRequest(), which asks the user
 * before the session is told to act. Icons given to callers live in m_icons under handles until
 * destroyIcon() releases them. The last accepted run command is also kept between calls.
 */
#include "desktop/shell/qt_shell_dialog_system.h"

#include "desktop/file_by_bytes.h"
#include "desktop/help_button.h"
#include "desktop/session/desktop_session_control.h"
#include "desktop/session/file_manager_properties.h"
#include "desktop/session/logind_session_control.h"
#include "desktop/session/session_control.h"
#include "desktop/shell/color_dialog_translation.h"
#include "desktop/shell/command_line.h"
#include "desktop/shell/icon_file.h"
#include "desktop/shell/icon_picker_dialog.h"
#include "desktop/shell/object_properties_dialog.h"
#include "desktop/shell/run_dialog.h"
#include "desktop/window_handles.h"
#include "platform/narrow_text.h"
#include "platform/path_bytes.h"
#include "platform/sys_error.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include <sys/stat.h>

namespace {

// The window found here becomes the parent of the dialogs, which makes them modal to it and places
// them over it.
QWidget* ownerWindow(qint32 hwndOwner)
{
    return WindowHandles::resolve(hwndOwner);
}

// The parts of Qt's colour dialog that define a custom colour: the colour field, the
// brightness bar, the value boxes and the button that adds a custom colour.
QList<QWidget*> customColorPart(QColorDialog& dialog)
{
    QList<QWidget*> part;
    // Translated in QColorDialog's own context, so the text equals the one Qt put on its button in
    // whatever language is loaded.
    const QString addText = QColorDialog::tr("&Add to Custom Colors");
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        const QByteArray kind = child->metaObject()->className();
        const auto* button = qobject_cast<QPushButton*>(child);
        // These classes are private to Qt and have no public header, so they can be recognised
        // only by class name. A widget that does not match is left out of the list and simply
        // stays visible in the dialog.
        if (kind == "QColorPicker" || kind == "QColorLuminancePicker" || kind == "QColorShower" ||
            ((button != nullptr) && button->text() == addText))
            part.append(child);
    }
    return part;
}

// Tries the owner's icon, or the application's when there is no owner, and then a standard one
// from the style, so that the about box has a picture even if no icon was set.
QIcon applicationIcon(QWidget* owner)
{
    QIcon icon = owner ? owner->windowIcon() : QApplication::windowIcon();
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    return icon;
}

}  // namespace

// Members are initialised in the order the class declares them, and this chain relies on it: the
// fallback must exist before the session that takes a reference to it, and that session before
// m_session is bound to it. Destruction runs in reverse, so the fallback outlives its user.
QtShellDialogSystem::QtShellDialogSystem()
    : m_ownFallback(std::make_unique<LogindSessionControl>()),
      m_ownSession(std::make_unique<DesktopSessionControl>(*m_ownFallback)),
      m_ownFileManager(std::make_unique<FileManagerProperties>()),
      m_session(*m_ownSession),
      m_fileManager(m_ownFileManager.get())
{}

// The owning pointers stay empty and m_session refers to the caller's object, which must outlive
// this one. m_fileManager keeps its null default, which makes objectProperties() go straight to
// our own sheet.
QtShellDialogSystem::QtShellDialogSystem(SessionControl& session) : m_session(session) {}

QtShellDialogSystem::QtShellDialogSystem(SessionControl& session,
                                         FileManagerProperties* fileManager)
    : m_session(session), m_fileManager(fileManager)
{}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// deleting them needs their full definitions.
QtShellDialogSystem::~QtShellDialogSystem() = default;

// Returns true once the desktop has taken over the request or the session has accepted it, and
// false when the user declines or the session refuses. The action is a SessionAction carried as
// int, which keeps that enum out of the header.
bool QtShellDialogSystem::confirmAndRequest(QWidget* owner, const QString& title,
                                            const QString& question, int action, bool desktopMayAsk)
{
    // The session manager's own dialog asks the user where it has one; ours otherwise.
    if (desktopMayAsk && m_session.requestConfirmedByDesktop(static_cast<SessionAction>(action)))
        return true;
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, owner);
    box.setObjectName(QStringLiteral("sessionConfirm"));
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    // No is both the default and the escape button, so pressing Enter at once, pressing Escape or
    // closing the box all leave the session running.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() != yes)
        return false;
    QString whyNot;
    if (m_session.request(static_cast<SessionAction>(action), &whyNot))
        return true;
    // The user has already agreed by now, so a refusal is reported and not passed over in silence.
    // The reason is added on its own line when the session gave one.
    QMessageBox refused(QMessageBox::Warning, title,
                        QStringLiteral("Запрос не выполнен.") +
                            (whyNot.isEmpty() ? QString() : QStringLiteral("\n") + whyNot),
                        QMessageBox::Ok, owner);
    refused.setObjectName(QStringLiteral("sessionRefused"));
    refused.exec();
    return false;
}

// The caller gets no result: a refusal is shown to the user inside confirmAndRequest(), and the
// returned value is dropped.
void QtShellDialogSystem::shutDownPrompt(qint32 hwndOwner)
{
    confirmAndRequest(ownerWindow(hwndOwner), QStringLiteral("Завершение работы"),
                      QStringLiteral("Завершить работу компьютера?"),
                      static_cast<int>(SessionAction::PowerOff), true);
}

qint32 QtShellDialogSystem::restartPrompt(qint32 hwndOwner, const QByteArray& prompt, qint32 option)
{
    SessionAction action = SessionAction::LogOut;
    QString question = QStringLiteral("Выйти из системы сейчас?");
    // Reboot is tested first, so it wins when both bits are set. With neither bit set the request
    // remains a log-out.
    if ((option & RestartOption::Reboot) != 0) {
        action = SessionAction::Reboot;
        question = QStringLiteral("Перезагрузить компьютер сейчас?");
    } else if ((option & RestartOption::PowerOff) != 0) {
        action = SessionAction::PowerOff;
        question = QStringLiteral("Завершить работу компьютера сейчас?");
    }
    // The caller's own text (why the restart is asked for) shows only in our dialog.
    const QString lead = NarrowText::decodeUpToNul(prompt);
    if (!lead.isEmpty())
        question = lead + QLatin1Char('\n') + question;
    // An empty lead allows the desktop's own dialog. With a lead such as "Driver installed" the
    // argument is false, so the user sees our box with that text above the question.
    return confirmAndRequest(ownerWindow(hwndOwner), QStringLiteral("Изменение параметров системы"),
                             question, static_cast<int>(action), lead.isEmpty())
        ? 1
        : 0;
}

// No working folder is ever passed (0): the program starts in the current folder, or in its
// own with RunOption::CalcDirectory.
void QtShellDialogSystem::runDialog(qint32 hwndOwner, qint32 hIcon, qint32 workingFolder,
                                    const QByteArray& title, const QByteArray& prompt,
                                    qint32 option)
{
    Q_UNUSED(workingFolder);
    QWidget* owner = ownerWindow(hwndOwner);
    QIcon shown = icon(hIcon);
    // The previous command is offered as the starting text. It is replaced only after acceptance,
    // so cancelling keeps the earlier one for next time.
    RunDialog dialog(owner, shown, NarrowText::decodeUpToNul(title),
                     NarrowText::decodeUpToNul(prompt), option, m_lastCommand);
    dialog.setObjectName(QStringLiteral("runDialog"));
    if (dialog.exec() == QDialog::Accepted)
        m_lastCommand = dialog.command();
}

// The arguments do not affect the outcome: the user is told that nothing was changed, and the
// caller gets the code for a format that did not take place.
qint32 QtShellDialogSystem::formatDrive(qint32 hwndOwner, qint32 drive, qint32 formatId,
                                        qint32 options)
{
    Q_UNUSED(drive);
    Q_UNUSED(formatId);
    Q_UNUSED(options);
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("Форматирование диска"),
        QStringLiteral("Форматирование дисков в этой системе не выполняется. Диск не изменён."),
        QMessageBox::Ok, ownerWindow(hwndOwner));
    box.setObjectName(QStringLiteral("formatRefused"));
    box.exec();
    return FormatResult::NoFormat;
}

// pathBuffer and iconIndex are both input and output: they choose what the dialog opens on and are
// overwritten only on success. Each return of 0 leaves them as they were.
qint32 QtShellDialogSystem::pickIcon(qint32 hwndOwner, QByteArray& pathBuffer, qint32 capacity,
                                     qint32& iconIndex)
{
    IconPickerDialog dialog(ownerWindow(hwndOwner), NarrowText::decodePathUpToNul(pathBuffer),
                            iconIndex);
    dialog.setObjectName(QStringLiteral("iconPicker"));
    // Acceptance alone is not enough, since index() is -1 when no icon is chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.index() < 0)
        return 0;
    // The chosen file's own bytes, and with its NUL they must fit the caller's buffer;
    // otherwise the dialog fails.
    const std::optional<QByteArray> chosen = PathBytes::encode(dialog.path());
    // The size is counted in encoded bytes, not characters. A path of 20 bytes needs a capacity of
    // at least 21.
    if (!chosen || chosen->size() + 1 > capacity)
        return 0;
    // Zeros fill the rest so that the buffer is exactly capacity bytes long and nothing of a
    // longer earlier path remains. With 20 bytes and a capacity of 260, 240 zeros follow.
    pathBuffer = *chosen + QByteArray(capacity - chosen->size(), '\0');
    iconIndex = dialog.index();
    return 1;
}

// Handles a single icon, the one at index, however large count is. The result is 1 when it was
// found, whether one or both sizes were asked for, and 0 otherwise with the output values
// untouched.
qint32 QtShellDialogSystem::extractIconEx(const QByteArray& file, qint32 index, qint32* largeIcon,
                                          qint32* smallIcon, qint32 count)
{
    if (count < 1 || (!largeIcon && !smallIcon))
        return 0;
    const QImage image = IconFile::icon(NarrowText::decodePathUpToNul(file), index);
    if (image.isNull())
        return 0;
    // The sizes come from the current style. Scaling keeps the proportions, so a 64x32 image with
    // a side of 32 becomes 32x16.
    const auto sized = [&image](QStyle::PixelMetric metric) {
        const int side = QApplication::style()->pixelMetric(metric);
        return QIcon(QPixmap::fromImage(
            image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    };
    // The large and the small icon are issued separately, so a caller that asks for both has two
    // handles to give back through destroyIcon().
    if (largeIcon)
        *largeIcon = m_icons.issue(sized(QStyle::PM_LargeIconSize));
    if (smallIcon)
        *smallIcon = m_icons.issue(sized(QStyle::PM_SmallIconSize));
    return 1;
}

qint32 QtShellDialogSystem::copyIcon(qint32 hIcon)
{
    // A handle that is not in the table yields 0, the value that stands for no icon.
    const QIcon* found = m_icons.resolve(hIcon);
    return found ? m_icons.issue(*found) : 0;
}

bool QtShellDialogSystem::destroyIcon(qint32 hIcon)
{
    return m_icons.release(hIcon);
}

qint32 QtShellDialogSystem::addIcon(const QIcon& icon)
{
    return m_icons.issue(icon);
}

// Returns a copy, not a pointer into the table, so a dialog can go on using the icon after its
// handle is released.
QIcon QtShellDialogSystem::icon(qint32 hIcon) const
{
    const QIcon* found = m_icons.resolve(hIcon);
    return found ? *found : QIcon();
}

void QtShellDialogSystem::objectProperties(qint32 hwndOwner, qint32 kind,
                                           const QByteArray& objectName, const QByteArray& pageName)
{
    QWidget* owner = ownerWindow(hwndOwner);
    // A printer name is plain text, whereas a file name has to lead back to the same bytes on
    // disk, hence the separate path decoding.
    const QString name = kind == ObjectKind::Printer ? NarrowText::decodeUpToNul(objectName)
                                                     : NarrowText::decodePathUpToNul(objectName);
    const auto notFound = [owner](const QString& message) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Свойства"), message, QMessageBox::Ok,
                        owner);
        box.setObjectName(QStringLiteral("objectNotFound"));
        box.exec();
    };
    std::unique_ptr<ObjectPropertiesDialog> sheet;
    if (kind == ObjectKind::Printer) {
        // The lookup is tested before the call because calling an empty std::function throws. No
        // lookup, an empty name and an unknown printer all end in the same message.
        const std::optional<PrinterFacts> printer =
            m_printerLookup && !name.isEmpty() ? m_printerLookup(name) : std::nullopt;
        if (!printer) {
            notFound(QStringLiteral("Принтер «%1» не найден.").arg(name));
            return;
        }
        sheet = std::make_unique<ObjectPropertiesDialog>(owner, *printer);
    } else {
        const QString missing = QStringLiteral("Не удаётся найти «%1». Проверьте, правильно ли "
                                               "указано имя, и повторите попытку.")
                                    .arg(name);
        const std::optional<QByteArray> bytes = PathBytes::encode(name);
        struct stat st;
        // lstat() looks at the link itself, so a link with a missing target still counts as found
        // and gets a sheet. The check precedes the file manager, so a wrong name is reported by
        // our message. The order of the tests matters too: bytes is read only once it is known to
        // hold a value.
        if (name.isEmpty() || !bytes || ::lstat(bytes->constData(), &st) != 0) {
            notFound(missing);
            return;
        }
        // The file manager's own dialog where one answers; it has no page to open on.
        if (m_fileManager && m_fileManager->show(name))
            return;
        sheet = std::make_unique<ObjectPropertiesDialog>(owner, name);
    }
    sheet->setObjectName(QStringLiteral("propertySheet"));
    // The pages exist as soon as the constructor returns, and exec() blocks until the sheet is
    // closed, so the page has to be selected between the two.
    sheet->openPage(NarrowText::decodeUpToNul(pageName));
    sheet->exec();
}

// Started programs get their own window as they open it; windowStyle adds nothing here.
void QtShellDialogSystem::runCommandLine(const QByteArray& commandLine, qint32 windowStyle)
{
    Q_UNUSED(windowStyle);
    CommandLine::start(NarrowText::decodeUpToNul(commandLine));
}

void QtShellDialogSystem::shellAbout(qint32 hwndOwner, const QByteArray& appName,
                                     const QByteArray& otherText, qint32 hIcon)
{
    QWidget* owner = ownerWindow(hwndOwner);
    const QString name = NarrowText::decodeUpToNul(appName);
    QMessageBox box(owner);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setWindowTitle(name.isEmpty() ? QStringLiteral("О программе")
                                      : QStringLiteral("О программе %1").arg(name));
    // Keeps Qt from guessing that a name containing angle brackets is rich text; it is shown as
    // written.
    box.setTextFormat(Qt::PlainText);
    box.setText(name);
    box.setInformativeText(NarrowText::decodeUpToNul(otherText));
    // Membership is tested instead of whether the icon is null, so a handle the table knows keeps
    // its own icon and 0 or an unknown handle gets the application's.
    const QIcon shown = m_icons.contains(hIcon) ? icon(hIcon) : applicationIcon(owner);
    const int side = box.style()->pixelMetric(QStyle::PM_LargeIconSize);
    box.setIconPixmap(shown.pixmap(side, side));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// The help file is opened with the desktop's handler for every command but Quit, which has
// nothing to close. The data value is not used: the handler opens the file at its start.
qint32 QtShellDialogSystem::winHelp(qint32 hwndOwner, const QByteArray& helpFile, qint32 command,
                                    qint32 data)
{
    Q_UNUSED(hwndOwner);
    Q_UNUSED(data);
    // Tested before the file name is looked at, so Quit succeeds even with an empty or missing
    // help file.
    if (command == HelpCommandValue::Quit)
        return 1;
    const QString file = NarrowText::decodePathUpToNul(helpFile);
    // A name that is not an existing file fails here, before the desktop is asked to open
    // anything.
    if (!FileByBytes::isFile(file))
        return 0;
    return QDesktopServices::openUrl(FileByBytes::fileUrl(file)) ? 1 : 0;
}

qint32 QtShellDialogSystem::chooseColor(ChooseColorRecord& record)
{
    // The size field identifies the record layout. On a mismatch nothing else in the record is
    // read or written.
    if (record.lStructSize != kChooseColorRecordSize)
        return 0;
    const ColorDialogTranslation::Settings wanted = ColorDialogTranslation::settings(record);
    // Qt keeps custom colours in one static set shared by all its colour dialogs, so they are set
    // before this dialog is built. The loop stops at the shorter of Qt's set and the caller's
    // list.
    for (int i = 0; i < QColorDialog::customCount() && i < wanted.custom.size(); ++i)
        QColorDialog::setCustomColor(i, wanted.custom[i]);

    QColorDialog dialog(wanted.initial, ownerWindow(record.hwndOwner));
    dialog.setObjectName(QStringLiteral("colorDialog"));
    // The widgets sought by customColorPart() and the button box below belong to Qt's own dialog;
    // a native one would offer nothing to hide or extend.
    dialog.setOption(QColorDialog::DontUseNativeDialog);

    // Unless it is open from the start, the part that defines custom colours is hidden behind
    // a button, which may be disabled.
    const QList<QWidget*> customPart = customColorPart(dialog);
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* define =
            buttons->addButton(QStringLiteral("Определить цвет >>"), QDialogButtonBox::ActionRole);
        define->setObjectName(QStringLiteral("defineCustomColors"));
        // When the part is hidden and not offered, this disabled button is what keeps it closed,
        // as nothing else here shows it again.
        define->setEnabled(wanted.customPartOffered);
        if (!wanted.customPartShown) {
            for (QWidget* w : customPart)
                w->hide();
        }
        // Opening is one-way: the button disables itself and there is no step back. The lambda
        // refers to the local dialog, which is also the connection's context, so the connection
        // ends with it. The widget list is copied in.
        QObject::connect(define, &QPushButton::clicked, &dialog, [&dialog, define, customPart] {
            for (QWidget* w : customPart)
                w->show();
            define->setEnabled(false);
            dialog.adjustSize();
        });
    }
    if (wanted.helpButton)
        HelpButton::add(dialog, HelpButton::colorHelp());
    // Fits the window to what is visible now, after the custom part may have been hidden and a
    // help button added.
    dialog.adjustSize();

    // On cancel the record is not written, so the caller's colour and custom colours stay as
    // passed in.
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    QList<QColor> custom;
    // The whole set is read back, since the user may have added custom colours while the dialog
    // was open.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        custom << QColorDialog::customColor(i);
    ColorDialogTranslation::writeAnswer(record, dialog.selectedColor(), custom);
    return 1;
}
