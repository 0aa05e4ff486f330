/*
 * Runs an open or save dialog over folder entries read through their bytes, steered by a Settings
 * value and the record's option bits. The constructor builds the controls, connects them and then
 * opens the starting folder. setFolder is where the shown folder changes; it relists through
 * ByteFolderPane with the patterns of the current file type. accept turns the name box's text into
 * paths, puts each one to refused, and keeps them for chosen() once none was refused.
 */
#include "desktop/files/byte_file_dialog.h"

#include "desktop/file_by_bytes.h"
#include "desktop/files/byte_folder_pane.h"
#include "platform/path_bytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <unistd.h>

namespace {

using FileByBytes::isFolder;
using FileByBytes::joined;
using FileByBytes::parentOf;

using namespace FileDialogTranslation;

using ByteFolderPane::IsFolderRole;

}  // namespace

ByteFileDialog::ByteFileDialog(QWidget* owner, const Settings& wanted, quint32 flags)
    : QDialog(owner), m_wanted(wanted), m_flags(flags)
{
    const bool save = wanted.acceptMode == QFileDialog::AcceptSave;
    setWindowTitle(!wanted.title.isEmpty() ? wanted.title
                       : save              ? QStringLiteral("Сохранить как")
                                           : QStringLiteral("Открыть"));
    auto* layout = new QGridLayout(this);
    int row = 0;
    // The pane takes four rows, so `row` goes from 0 to 4 and the boxes and buttons continue below
    // it.
    const ByteFolderPane::Controls pane =
        ByteFolderPane::add(*this, *layout, row, QStringLiteral("&Имя файла:"));
    m_shown = pane.shown;
    m_up = pane.up;
    m_entries = pane.entries;
    m_name = pane.name;
    if (wanted.fileMode == QFileDialog::ExistingFiles)
        m_entries->setSelectionMode(QAbstractItemView::ExtendedSelection);

    row = addChoiceBoxes(*layout, row);

    auto* buttons = new QDialogButtonBox(this);
    buttons
        ->addButton(save ? QStringLiteral("Сохранить") : QStringLiteral("Открыть"),
                    QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("accept"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons, row, 0, 1, 2);

    connectControls(*buttons);
    // Comes last: setFolder writes to the pane's controls and list() reads m_types, so both must
    // be set up by now.
    openAtStart();
}

// The file type list and the read-only box, those the settings ask for, from `row` on;
// returns the row after them.
int ByteFileDialog::addChoiceBoxes(QGridLayout& layout, int row)
{
    if (!m_wanted.types.isEmpty()) {
        m_types = new QComboBox(this);
        m_types->setObjectName(QStringLiteral("fileTypeCombo"));
        for (const FileType& type : m_wanted.types)
            m_types->addItem(type.description);
        // Clamped to the entries there are: index 5 with three types selects 2. The list is not
        // empty here, so the upper bound is at least 0.
        m_types->setCurrentIndex(std::clamp(m_wanted.typeIndex, 0, m_types->count() - 1));
        // Connected after the box is filled, because addItem and setCurrentIndex also change the
        // index and would call list() before a folder is set.
        connect(m_types, &QComboBox::currentIndexChanged, this, &ByteFileDialog::list);
        layout.addWidget(m_types, row++, 0, 1, 2);
    }
    if (m_wanted.readOnlyBox) {
        m_readOnly = new QCheckBox(QStringLiteral("Только для &чтения"), this);
        m_readOnly->setObjectName(QStringLiteral("readOnly"));
        m_readOnly->setChecked(m_wanted.readOnlyChecked);
        layout.addWidget(m_readOnly, row++, 0, 1, 2);
    }
    return row;
}

void ByteFileDialog::connectControls(const QDialogButtonBox& buttons)
{
    connect(&buttons, &QDialogButtonBox::accepted, this, &ByteFileDialog::accept);
    connect(&buttons, &QDialogButtonBox::rejected, this, &ByteFileDialog::reject);
    connect(m_up, &QToolButton::clicked, this, [this] { setFolder(parentOf(m_folder)); });
    // Selected folders are skipped, and a selection without files leaves the typed name alone. Two
    // files give "a.txt" "b.txt", quotes included, which is the form accept() splits again.
    connect(m_entries, &QListWidget::itemSelectionChanged, this, [this] {
        QStringList names;
        for (const QListWidgetItem* item : m_entries->selectedItems())
            if (!item->data(IsFolderRole).toBool())
                names << item->text();
        if (!names.isEmpty())
            m_name->setText(names.size() == 1 ? names.first()
                                              : u'"' + names.join(QStringLiteral("\" \"")) + u'"');
    });
    connect(m_entries, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item->data(IsFolderRole).toBool())
            setFolder(joined(m_folder, item->text()));
        else
            accept();
    });
}

// The initial folder and name; an initial name with a folder opens that folder.
void ByteFileDialog::openAtStart()
{
    QString start =
        isFolder(m_wanted.initialFolder) ? m_wanted.initialFolder : FileByBytes::currentFolder();
    QString name = m_wanted.initialName;
    if (name.contains(u'/')) {
        // With start "/home" and name "sub/a.txt" the folder tried is "/home/sub" and the box gets
        // "a.txt". If that folder is not there, the dialog stays with `start`.
        const QString folder = parentOf(name.startsWith(u'/') ? name : joined(start, name));
        if (isFolder(folder))
            start = folder;
        name = name.mid(name.lastIndexOf(u'/') + 1);
    }
    // The folder goes first, since setFolder clears the name box.
    setFolder(start);
    m_name->setText(name);
}

bool ByteFileDialog::setFolder(const QString& folder)
{
    QString wanted = folder;
    // The size test keeps "/" itself; m_folder is thus stored without a trailing separator, which
    // the comparison with "/" below relies on.
    while (wanted.size() > 1 && wanted.endsWith(u'/'))
        wanted.chop(1);
    if (!isFolder(wanted))
        return false;
    m_folder = wanted;
    m_shown->setText(m_folder);
    m_up->setEnabled(m_folder != QStringLiteral("/"));
    m_name->clear();
    list();
    return true;
}

void ByteFileDialog::list()
{
    // Without a type list the single pattern "*" lets every file through.
    const QStringList patterns = m_types ? m_wanted.types.value(m_types->currentIndex()).patterns
                                         : QStringList {QStringLiteral("*")};
    ByteFolderPane::list(*m_entries, m_folder,
                         [&](const QString& name) { return matchesPatterns(name, patterns); });
}

int ByteFileDialog::typeIndex() const
{
    // -1 says there was no type list, the value for which writeAnswer leaves the record's filter
    // index as it is.
    return m_types ? std::max(m_types->currentIndex(), 0) : -1;
}

bool ByteFileDialog::readOnlyChecked() const
{
    return (m_readOnly != nullptr) && m_readOnly->isChecked();
}

// Whether the record's option bits refuse this path, after telling the user why.
bool ByteFileDialog::refused(const QString& path)
{
    const bool save = m_wanted.acceptMode == QFileDialog::AcceptSave;
    // Links are followed, so a link whose target is gone counts as a file that does not exist.
    const std::optional<struct stat> st = FileByBytes::status(path);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // Returns true so that a failed check can show its message and refuse the path in one
    // statement.
    const auto warn = [this](const QString& text) {
        QMessageBox::warning(this, windowTitle(), text);
        return true;
    };
    if (((m_flags & (FileDialogFlag::PathMustExist | FileDialogFlag::FileMustExist)) != 0U) &&
        !isFolder(parentOf(path)))
        return warn(QStringLiteral("%1\nПуть не существует.\nПроверьте путь и повторите попытку.")
                        .arg(parentOf(path)));
    if (m_wanted.fileMode != QFileDialog::AnyFile && !st)
        return warn(QStringLiteral("%1\nФайл не найден.\nПроверьте имя файла и повторите попытку.")
                        .arg(name));
    // Asked only when opening a missing file that the checks above let through; any answer but Yes
    // refuses the path.
    if (!save && !st && ((m_flags & FileDialogFlag::CreatePrompt) != 0U) &&
        QMessageBox::question(
            this, windowTitle(),
            QStringLiteral("%1\nЭтот файл не существует.\nСоздать его?").arg(name)) !=
            QMessageBox::Yes)
        return true;
    // access() needs the path in its own bytes; a path that has none skips the write check.
    const std::optional<QByteArray> bytes = PathBytes::encode(path);
    if (st && ((m_flags & FileDialogFlag::NoReadOnlyReturn) != 0U) && bytes &&
        ::access(bytes->constData(), W_OK) != 0)
        return warn(
            QStringLiteral("%1\nФайл доступен только для чтения.\nВыберите другое имя.").arg(name));
    // The overwrite question comes after the other checks, so the user is not asked to replace a
    // file that would be refused anyway.
    return save && st && m_wanted.confirmOverwrite &&
        QMessageBox::question(this, windowTitle(),
                              QStringLiteral("%1 уже существует.\nЗаменить его?").arg(name)) !=
        QMessageBox::Yes;
}

void ByteFileDialog::accept()
{
    const QString typed = m_name->text();
    if (typed.isEmpty())
        return;
    QStringList names;
    // Quotes separate names only in a multiple selection; elsewhere they belong to the name.
    // "a.txt" "b.txt" loses its outer quotes and is split at the inner quote-space-quote into
    // a.txt and b.txt.
    if (typed.startsWith(u'"') && typed.endsWith(u'"') &&
        m_wanted.fileMode == QFileDialog::ExistingFiles)
        names = typed.mid(1, typed.size() - 2).split(QStringLiteral("\" \""));
    else
        names << typed;
    QStringList paths;
    for (const QString& one : std::as_const(names)) {
        QString path = one.startsWith(u'/') ? one : joined(m_folder, one);
        // A single name that is a folder is entered instead of chosen, and the dialog stays open.
        if (names.size() == 1 && isFolder(path)) {
            setFolder(path);
            return;
        }
        // Only the last part is searched for a dot, so one in a folder's name does not count. With
        // suffix "txt", "report" becomes "report.txt", unless an entry "report" already exists.
        const QString last = path.mid(path.lastIndexOf(u'/') + 1);
        if (!m_wanted.defaultSuffix.isEmpty() && !last.contains(u'.') && !FileByBytes::status(path))
            path += u'.' + m_wanted.defaultSuffix;
        // One refused path ends the whole attempt, with m_chosen unchanged and the dialog still
        // open.
        if (refused(path))
            return;
        paths << path;
    }
    m_chosen = paths;
    QDialog::accept();
}
