#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The change-icon dialog: lists the icons of a file and lets the user pick one, or another
// file. Object names: "path", "browse", "icons", "message", "ok".
class IconPickerDialog : public QDialog {
    Q_OBJECT
public:
    IconPickerDialog(QWidget* parent, const QString& path, int index);

    [[nodiscard]] QString path() const;
    [[nodiscard]] int index() const;  // -1 when none is chosen

    // Lists the icons of the file in the path box.
    void reload();

private:
    void browse();
    void updateOk();

    QLineEdit* m_path;
    QListWidget* m_icons;
    QLabel* m_message;
    QPushButton* m_ok;
    QString m_listed;  // the file whose icons are listed
};
