/*
 * Lets the user pick a folder, or a file where that is allowed, at or below an optional root.
 * setFolder changes the shown folder, relists it and clears the name box. The path to be chosen is
 * worked out afresh by candidate() from that folder and the box, and choosable() decides both
 * whether the button is enabled and whether accept() goes through.
 */
#include "desktop/files/byte_folder_browser.h"

#include "desktop/file_by_bytes.h"
#include "desktop/files/byte_folder_pane.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {

using FileByBytes::isFolder;
using FileByBytes::joined;
using FileByBytes::parentOf;

// A path without a trailing separator, "/" kept.
QString trimmed(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

using ByteFolderPane::IsFolderRole;

}  // namespace

ByteFolderBrowser::ByteFolderBrowser(QWidget* owner, const QString& prompt, QString root,
                                     bool filesShown, bool filesChoosable)
    : QDialog(owner),
      m_root(trimmed(std::move(root))),
      m_filesShown(filesShown),
      m_filesChoosable(filesChoosable)
{
    setWindowTitle(prompt);
    auto* layout = new QGridLayout(this);
    int row = 0;
    if (!prompt.isEmpty()) {
        auto* label = new QLabel(prompt, this);
        label->setObjectName(QStringLiteral("prompt"));
        label->setWordWrap(true);
        layout->addWidget(label, row++, 0, 1, 2);
    }
    const ByteFolderPane::Controls pane =
        ByteFolderPane::add(*this, *layout, row, QStringLiteral("&Папка:"));
    m_shown = pane.shown;
    m_up = pane.up;
    m_entries = pane.entries;
    m_name = pane.name;

    auto* buttons = new QDialogButtonBox(this);
    // Must exist before the setFolder call at the end of the constructor, which reaches
    // updateChoose and uses this button.
    m_choose = buttons->addButton(QStringLiteral("Выбрать"), QDialogButtonBox::AcceptRole);
    m_choose->setObjectName(QStringLiteral("choose"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons, row, 0, 1, 2);

    connect(buttons, &QDialogButtonBox::accepted, this, &ByteFolderBrowser::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ByteFolderBrowser::reject);
    connect(m_up, &QToolButton::clicked, this, [this] { setFolder(parentOf(m_folder)); });
    connect(m_name, &QLineEdit::textChanged, this, &ByteFolderBrowser::updateChoose);
    // The item is null when the list has no current entry, as after it is cleared; the name box
    // then stays as it is.
    connect(m_entries, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            m_name->setText(item->text());
    });
    connect(m_entries, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item->data(IsFolderRole).toBool())
            setFolder(joined(m_folder, item->text()));
    });
    setFolder(m_root.isEmpty() ? QStringLiteral("/") : m_root);
}

bool ByteFolderBrowser::underRoot(const QString& path) const
{
    // The added separator keeps "/home/ab" out of the root "/home/a". A root of "/" needs its own
    // test, since "//" would not match ordinary paths.
    return m_root.isEmpty() || m_root == QStringLiteral("/") || path == m_root ||
        path.startsWith(m_root + u'/');
}

bool ByteFolderBrowser::setFolder(const QString& folder)
{
    const QString wanted = trimmed(folder);
    if (!isFolder(wanted))
        return false;
    // A folder outside the root is replaced by the root, and the call still returns true.
    m_folder = underRoot(wanted) ? wanted : m_root;
    m_shown->setText(m_folder);
    m_up->setEnabled(m_folder != QStringLiteral("/") && m_folder != m_root);
    m_name->clear();
    list();
    // Clearing a box that was already empty emits no textChanged, so the button is updated here
    // for the new folder.
    updateChoose();
    return true;
}

void ByteFolderBrowser::list()
{
    ByteFolderPane::list(*m_entries, m_folder, [this](const QString&) { return m_filesShown; });
}

QString ByteFolderBrowser::candidate() const
{
    const QString typed = m_name->text();
    if (typed.isEmpty())
        return m_folder;
    // In "/srv", "docs/" stands for "/srv/docs"; a text starting with "/" is taken as a full path.
    return trimmed(typed.startsWith(u'/') ? typed : joined(m_folder, typed));
}

bool ByteFolderBrowser::choosable(const QString& path) const
{
    if (!underRoot(path))
        return false;
    if (isFolder(path))
        return true;
    return m_filesChoosable && FileByBytes::isFile(path);
}

void ByteFolderBrowser::updateChoose()
{
    m_choose->setEnabled(choosable(candidate()));
}

void ByteFolderBrowser::accept()
{
    // Checked again because the entry may have changed on disk since the button was last updated.
    const QString path = candidate();
    if (!choosable(path))
        return;
    m_chosen = path;
    QDialog::accept();
}
