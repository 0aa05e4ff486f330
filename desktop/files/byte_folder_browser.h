#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// The folder browser over the folders' own bytes, each name read in the locale's code set,
// for a locale whose code set the toolkit's dialogs cannot read (they list UTF-8 names only).
// Paths are the program's texts (platform/path_bytes). Object names: "prompt", "folder" (the
// folder shown), "toParentButton", "listView", "fileNameEdit" (a name or a path typed),
// "choose", "cancel".
class ByteFolderBrowser : public QDialog {
    Q_OBJECT
public:
    // With `root`, nothing above it can be shown or chosen; with `filesShown` files are listed
    // and, with `filesChoosable`, one may be chosen.
    ByteFolderBrowser(QWidget* owner, const QString& prompt, QString root, bool filesShown,
                      bool filesChoosable);

    // Shows that folder (kept under the root); false when it is not a folder.
    bool setFolder(const QString& folder);
    [[nodiscard]] QString folder() const { return m_folder; }
    // The folder or file chosen, once accepted.
    [[nodiscard]] QString chosen() const { return m_chosen; }

    void accept() override;

private:
    // The path the name box stands for: the folder shown when it is empty.
    [[nodiscard]] QString candidate() const;
    [[nodiscard]] bool choosable(const QString& path) const;
    [[nodiscard]] bool underRoot(const QString& path) const;
    void list();
    void updateChoose();

    QString m_root;
    bool m_filesShown;
    bool m_filesChoosable;
    QString m_folder;
    QString m_chosen;
    QLabel* m_shown;
    QToolButton* m_up;
    QListWidget* m_entries;
    QLineEdit* m_name;
    QPushButton* m_choose;
};
