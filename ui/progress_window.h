#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

// The progress window: a frameless fixed dialog with one label. The copy run writes on
// the label; a click on it closes the window and shows the main window again, once the
// label's tag holds the completion mark.
class pr : public QWidget {
    Q_OBJECT

public:
    static inline const QString DesignText = QStringLiteral("Process");

    // `main` is shown again when the window closes.
    explicit pr(QWidget* main);

    [[nodiscard]] QLabel* Label1() const { return m_label1; }
    [[nodiscard]] QString Tag() const;
    // With the completion mark the window takes the keyboard focus, unless another program
    // has it (then it asks for attention): Return, Space and Escape then do what a click on
    // the label does.
    void setTag(const QString& tag);

    // Centred on its screen, shown modeless, and on screen when this returns.
    void showModeless();

    // The client area inside the frame, in the window's coordinates.
    [[nodiscard]] QRect clientRect() const;
    static constexpr int FrameWidth = 3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Label1_Click();
    void takeKeyboardFocus();

    QPointer<QWidget> m_main;
    QLabel* m_label1;
    bool m_pressed = false;
    bool m_unloading = false;
};
