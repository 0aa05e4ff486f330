#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;
class QLineEdit;
class QPushButton;

// The run dialog: the user types a command line, which is started as the user's own
// program (never through a shell) when OK is pressed; the dialog stays open and says why
// when it cannot be started. Object names: "icon", "prompt", "command", "browse", "ok".
class RunDialog : public QDialog {
    Q_OBJECT
public:
    // options: RunOption bits. An empty title or prompt shows the dialog's own text.
    RunDialog(QWidget* parent, const QIcon& icon, const QString& title, const QString& prompt,
              int options, const QString& initialCommand);

    [[nodiscard]] QString command() const;

    void accept() override;

private:
    void browse();

    QLineEdit* m_command;
    QPushButton* m_ok;
    int m_options;
};
