#pragma once

#include <QObject>

class QWidget;

// Centres a top-level window, frame included, on its screen's available area when it is
// first shown, and never moves it again. The frame the window manager is about to add is
// asked for before the window is mapped, so it appears in its place; when it is first
// exposed, with the frame it really got, it is centred once more if it is off.
class FirstShowCentring : public QObject {
    Q_OBJECT

public:
    // Watches `window`, which owns it.
    explicit FirstShowCentring(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void correct();
    // Where the frame of that size goes.
    [[nodiscard]] QRect centred(const QSize& frame) const;

    QWidget& m_window;
    enum class Stage { NotShown, Placed, Done } m_stage = Stage::NotShown;
};
