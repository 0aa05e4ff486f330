#include "desktop/shell/run_dialog.h"

#include "desktop/shell/command_line.h"
#include "dialogs/shell_records.h"
#include "platform/sys_error.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

RunDialog::RunDialog(QWidget* parent, const QIcon& icon, const QString& title,
                     const QString& prompt, int options, const QString& initialCommand)
    : QDialog(parent), m_options(options)
{
    setWindowTitle(title.isEmpty() ? QStringLiteral("Запуск программы") : title);

    auto* layout = new QGridLayout(this);
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("icon"));
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize);
    iconLabel->setPixmap(
        (icon.isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : icon).pixmap(side, side));
    layout->addWidget(iconLabel, 0, 0, Qt::AlignTop);

    if ((options & RunOption::NoLabel) == 0) {
        auto* promptLabel = new QLabel(
            prompt.isEmpty()
                ? QStringLiteral("Введите имя программы и её параметры, и она будет запущена.")
                : prompt,
            this);
        promptLabel->setObjectName(QStringLiteral("prompt"));
        promptLabel->setWordWrap(true);
        layout->addWidget(promptLabel, 0, 1, 1, 2);
    }

    auto* openLabel = new QLabel(QStringLiteral("&Открыть:"), this);
    m_command = new QLineEdit(this);
    m_command->setObjectName(QStringLiteral("command"));
    openLabel->setBuddy(m_command);
    if ((options & RunOption::NoDefault) == 0)
        m_command->setText(initialCommand);
    m_command->selectAll();
    layout->addWidget(openLabel, 1, 0);
    layout->addWidget(m_command, 1, 1, 1, 2);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("ok"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    if ((options & RunOption::NoBrowse) == 0) {
        QPushButton* browseButton =
            buttons->addButton(QStringLiteral("&Обзор..."), QDialogButtonBox::ActionRole);
        browseButton->setObjectName(QStringLiteral("browse"));
        connect(browseButton, &QPushButton::clicked, this, &RunDialog::browse);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &RunDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RunDialog::reject);
    layout->addWidget(buttons, 2, 0, 1, 3);

    const auto updateOk = [this] { m_ok->setEnabled(!m_command->text().trimmed().isEmpty()); };
    connect(m_command, &QLineEdit::textChanged, this, updateOk);
    updateOk();
    m_command->setFocus();
}

QString RunDialog::command() const
{
    return m_command->text();
}

void RunDialog::accept()
{
    QString folder;
    if ((m_options & RunOption::CalcDirectory) != 0) {
        const QFileInfo program(CommandLine::program(command()));
        if (program.fileName() != program.filePath())  // the program is named with its folder
            folder = program.absolutePath();
    }
    try {
        CommandLine::start(command(), folder);
    } catch (const SysError& e) {
        QMessageBox box(QMessageBox::Critical, windowTitle(), e.description(), QMessageBox::Ok,
                        this);
        box.setObjectName(QStringLiteral("runRefused"));
        box.exec();
        return;  // stays open, as the user may correct the line
    }
    QDialog::accept();
}

void RunDialog::browse()
{
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Обзор"), QDir::homePath());
    // A cancelled file dialog returns an empty name; the typed line is then kept.
    if (file.isEmpty())
        return;
    // Quoted so that a path with spaces stays one program name.
    QString quoted = file;
    // Each quote inside the path is tripled before the outer pair is added: /tmp/a"b goes into the
    // field as "/tmp/a"""b". The new text replaces the whole line, parameters included.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    m_command->setText(file.contains(QLatin1Char(' ')) || file.contains(QLatin1Char('"'))
                           ? QLatin1Char('"') + quoted + QLatin1Char('"')
                           : file);
}
