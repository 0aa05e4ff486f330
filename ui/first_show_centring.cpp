#include "ui/first_show_centring.h"

#include "desktop/x11/frame_extents.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// Long enough for a busy manager; a manager that does not answer delays the first show by
// this much once.
constexpr std::chrono::milliseconds kFrameAnswerWait {250};

}  // namespace

FirstShowCentring::FirstShowCentring(QWidget& window) : QObject(&window), m_window(window)
{
    m_window.installEventFilter(this);
}

bool FirstShowCentring::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        // Sent before the window is mapped.
        if (event->type() == QEvent::Show && m_stage == Stage::NotShown)
            place();
        else if (event->type() == QEvent::Hide && m_stage == Stage::Placed)
            m_stage = Stage::Done;
    } else if (watched == m_window.windowHandle() && event->type() == QEvent::Expose &&
               m_stage == Stage::Placed && m_window.windowHandle()->isExposed()) {
        correct();
    }
    return QObject::eventFilter(watched, event);
}

QRect FirstShowCentring::centred(const QSize& frame) const
{
    const QScreen* s = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    QRect r(QPoint(), frame);
    if (s)
        r.moveCenter(s->availableGeometry().center());
    return r;
}

void FirstShowCentring::place()
{
    QWindow* handle = m_window.windowHandle();
    const std::optional<QMargins> frame =
        handle ? requestFrameExtents(m_window, kFrameAnswerWait) : std::nullopt;
    m_stage = handle ? Stage::Placed : Stage::Done;
    if (handle)
        handle->installEventFilter(this);
    if (frame) {
        // Placed by the frame's corner, so that the manager also keeps that corner where it
        // is when it takes the window back and maps it again. Showing sets the window to the
        // widget's geometry where the two differ, so the widget is given the corner as well
        // until the manager reports where the window went.
        const QSize size = m_window.size();
        const QPoint corner = centred(size.grownBy(*frame)).topLeft();
        m_window.setGeometry(QRect(corner, size));
        handle->setFramePosition(corner);
    } else {
        // With the frame the toolkit knows already, if any (none on bare X).
        m_window.move(centred(m_window.frameGeometry().size()).topLeft());
    }
}

void FirstShowCentring::correct()
{
    m_stage = Stage::Done;
    if (QWindow* handle = m_window.windowHandle()) {
        handle->removeEventFilter(this);
        const QRect frame = m_window.frameGeometry();
        const QRect target = centred(frame.size());
        if (frame.topLeft() != target.topLeft())
            handle->setFramePosition(target.topLeft());
    }
}
