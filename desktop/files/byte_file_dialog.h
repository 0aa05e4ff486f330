#pragma once

#include "desktop/files/file_dialog_translation.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// The open and save dialogs over the folders' bytes, each name read in the locale's code set,
// for a locale whose code set the toolkit's dialogs cannot read (they list UTF-8 names only).
// Paths are the program's texts (platform/path_bytes). Object names: "folder" (the folder
// shown), "toParentButton", "listView", "fileNameEdit", "fileTypeCombo", "readOnly",
// "accept", "cancel".
class ByteFileDialog : public QDialog {
    Q_OBJECT
public:
    ByteFileDialog(QWidget* owner, const FileDialogTranslation::Settings& wanted, quint32 flags);

    // Shows that folder; false when it is not a folder.
    bool setFolder(const QString& folder);
    [[nodiscard]] QString folder() const { return m_folder; }
    // The files chosen, once accepted.
    [[nodiscard]] QStringList chosen() const { return m_chosen; }
    [[nodiscard]] int typeIndex() const;
    [[nodiscard]] bool readOnlyChecked() const;
    [[nodiscard]] QFileDialog::AcceptMode acceptMode() const { return m_wanted.acceptMode; }

    void accept() override;

private:
    int addChoiceBoxes(QGridLayout& layout, int row);
    void connectControls(const QDialogButtonBox& buttons);
    void openAtStart();
    void list();
    [[nodiscard]] bool refused(const QString& path);

    FileDialogTranslation::Settings m_wanted;
    quint32 m_flags;
    QString m_folder;
    QStringList m_chosen;
    QLabel* m_shown;
    QToolButton* m_up;
    QListWidget* m_entries;
    QLineEdit* m_name;
    QComboBox* m_types = nullptr;
    QCheckBox* m_readOnly = nullptr;
};
