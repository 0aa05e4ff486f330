#pragma once

#include <QString>
#include <qnamespace.h>

#include <functional>

class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

// What the dialogs over names' bytes (ByteFolderBrowser, ByteFileDialog) share: the folder
// shown with its button to the folder above, the list of its entries, and the name box.
namespace ByteFolderPane {

// The role of an entry's item that tells whether it is a folder.
inline constexpr int IsFolderRole = Qt::UserRole;

struct Controls {
    QLabel* shown;
    QToolButton* up;
    QListWidget* entries;
    QLineEdit* name;
};

// Adds the controls to `layout` from `row` on, the name box captioned `nameCaption`; `row`
// ends after them.
[[nodiscard]] Controls add(QDialog& dialog, QGridLayout& layout, int& row,
                           const QString& nameCaption);

// Fills `entries` with the entries of `folder`: every folder (a link to one too), and the
// other entries whose name `fileShown` takes.
void list(QListWidget& entries, const QString& folder,
          const std::function<bool(const QString&)>& fileShown);

}  // namespace ByteFolderPane
