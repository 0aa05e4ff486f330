/*
 * Builds the controls shared by the two byte dialogs and fills their entry list. add() makes them
 * as children of the dialog, which owns them, and list() replaces the list's items for one folder,
 * marking each with IsFolderRole for the dialogs to read on activation.
 */
#include "desktop/files/byte_folder_pane.h"

#include "desktop/file_by_bytes.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>

namespace ByteFolderPane {

Controls add(QDialog& dialog, QGridLayout& layout, int& row, const QString& nameCaption)
{
    Controls controls {};
    controls.shown = new QLabel(&dialog);
    controls.shown->setObjectName(QStringLiteral("folder"));
    // Keeps a folder name that looks like markup from being rendered as rich text.
    controls.shown->setTextFormat(Qt::PlainText);
    controls.up = new QToolButton(&dialog);
    controls.up->setObjectName(QStringLiteral("toParentButton"));
    controls.up->setIcon(dialog.style()->standardIcon(QStyle::SP_FileDialogToParent));
    controls.up->setToolTip(QStringLiteral("На уровень вверх"));
    controls.up->setAccessibleName(QStringLiteral("На уровень вверх"));
    layout.addWidget(controls.shown, row, 0);
    layout.addWidget(controls.up, row++, 1);

    controls.entries = new QListWidget(&dialog);
    controls.entries->setObjectName(QStringLiteral("listView"));
    controls.entries->setSortingEnabled(true);
    layout.addWidget(controls.entries, row++, 0, 1, 2);

    auto* nameLabel = new QLabel(nameCaption, &dialog);
    controls.name = new QLineEdit(&dialog);
    controls.name->setObjectName(QStringLiteral("fileNameEdit"));
    // Makes the caption's "&" shortcut move the focus to the name box.
    nameLabel->setBuddy(controls.name);
    layout.addWidget(nameLabel, row++, 0, 1, 2);
    layout.addWidget(controls.name, row++, 0, 1, 2);
    return controls;
}

void list(QListWidget& entries, const QString& folder,
          const std::function<bool(const QString&)>& fileShown)
{
    entries.clear();
    for (const FileByBytes::Entry& entry : FileByBytes::entries(folder)) {
        const QString path = FileByBytes::joined(folder, entry.name);
        // A link's own kind does not tell what it leads to, so its target is looked up; a link to
        // a folder then counts as a folder and passes the filter.
        const bool isFolder =
            entry.kind == S_IFDIR || (entry.kind == S_IFLNK && FileByBytes::isFolder(path));
        if (!isFolder && !fileShown(entry.name))
            continue;
        // Passing the list to the constructor inserts the item and gives the list ownership. The
        // text stays the bare name, because the dialogs join it to their folder.
        auto* item = new QListWidgetItem(
            entries.style()->standardIcon(isFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon),
            entry.name, &entries);
        item->setData(IsFolderRole, isFolder);
    }
}

}  // namespace ByteFolderPane
