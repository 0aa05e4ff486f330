#include "ui/progress_window.h"

#include "desktop/x11/keyboard_focus.h"
#include "desktop/x11/window_list_entry.h"
#include "job/copy_run.h"
#include "platform/rounding.h"
#include "ui/label_press_accessible.h"
#include "ui/progress_label.h"
#include "ui/screen_twips.h"
#include "ui/window_font.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

const char* const kTagProperty = "Tag";

// Twips to pixels on the window's screen.
int pixelsX(const QWidget& w, double twips)
{
    return twipsToPixelsAtDpi(twips, ScreenTwips::dotsPerInchX(w));
}
int pixelsY(const QWidget& w, double twips)
{
    return twipsToPixelsAtDpi(twips, ScreenTwips::dotsPerInchY(w));
}

// Waits, at most two seconds, until the window system shows the shown window `w`; only its
// non-input events are handled meanwhile.
void waitUntilExposed(QWidget& w)
{
    QElapsedTimer waited;
    waited.start();
    while (w.windowHandle() && !w.windowHandle()->isExposed() && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
}

}  // namespace

pr::pr(QWidget* main)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      m_main(main),
      m_label1(new ProgressLabel(this))
{
    setObjectName(QStringLiteral("pr"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());

    const QSize client(pixelsX(*this, 3540), pixelsY(*this, 855));
    setFixedSize(client + QSize(2 * FrameWidth, 2 * FrameWidth));

    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(FrameWidth + pixelsX(*this, 143), FrameWidth + pixelsY(*this, 120),
                          pixelsX(*this, 3255), pixelsY(*this, 615));
    m_label1->setText(DesignText);
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label1->setWordWrap(true);
    m_label1->setFont(windowFont());
    m_label1->setProperty(kTagProperty, QString());
    m_label1->installEventFilter(this);
    connect(static_cast<ProgressLabel*>(m_label1), &ProgressLabel::pressed, this,
            &pr::Label1_Click);
    describeProgressWindow(*this, *m_label1);
    // The keyboard reaches the window only once it takes the focus, with the mark.
    setFocusPolicy(Qt::NoFocus);
}

QString pr::Tag() const
{
    return m_label1->property(kTagProperty).toString();
}

void pr::setTag(const QString& tag)
{
    m_label1->setProperty(kTagProperty, tag);
    if (tag == CopyRun::CompletionMark)
        takeKeyboardFocus();
}

void pr::takeKeyboardFocus()
{
    if (!isVisible())
        return;
    setFocusPolicy(Qt::StrongFocus);
    // Never taken from another program the user went to during the run: there a key meant
    // for it would close this window.
    takeKeyboardFocusFromNoOne(*this);
    setFocus(Qt::OtherFocusReason);
}

void pr::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        if (!event->isAutoRepeat() &&
            (event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) == 0)
            Label1_Click();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

QRect pr::clientRect() const
{
    return rect().adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth);
}

void pr::showModeless()
{
    // The same gap on both sides; QRect::center() lies half a pixel left of and above the
    // middle of an even-sized screen.
    if (const QScreen* s = screen()) {
        const QRect area = s->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    if (!isVisible())
        keepOutOfWindowLists(*this);  // no title, no icon, no taskbar entry
    show();
    // The copy run never hands control back to the event loop, so wait here until the
    // window system has mapped the window; user input stays queued meanwhile.
    waitUntilExposed(*this);
    repaint();
}

bool pr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label1) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool click = m_pressed && mouse->button() == Qt::LeftButton &&
                m_label1->rect().contains(mouse->position().toPoint());
            m_pressed = false;
            if (click)
                Label1_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void pr::Label1_Click()
{
    if (Tag() != CopyRun::CompletionMark)
        return;
    if (m_main) {
        m_main->show();
        // The keyboard goes back with it, before this window goes: a manager that finds the
        // focused window gone gives the focus to a window of its choice.
        waitUntilExposed(*m_main);
        ::takeKeyboardFocus(*m_main);
    }
    m_unloading = true;
    close();  // destroys the window with its label
}

void pr::paintEvent(QPaintEvent* event)
{
    if (clientRect().contains(event->rect()))
        return;  // only the label changed

    // The fixed dialog frame, raised: light and shadow edges around a face-coloured ring.
    // Plain rectangles, as the window is repainted after every copied row.
    QPainter p(this);
    const QPalette& pal = palette();
    const int w = width();
    const int h = height();
    const auto edge = [&](int inset, const QColor& topLeft, const QColor& bottomRight) {
        p.fillRect(inset, inset, w - 2 * inset, 1, topLeft);
        p.fillRect(inset, inset, 1, h - 2 * inset, topLeft);
        p.fillRect(inset, h - 1 - inset, w - 2 * inset, 1, bottomRight);
        p.fillRect(w - 1 - inset, inset, 1, h - 2 * inset, bottomRight);
    };
    edge(0, pal.color(QPalette::Button), pal.color(QPalette::Shadow));
    edge(1, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    edge(2, pal.color(QPalette::Button), pal.color(QPalette::Button));
}

void pr::closeEvent(QCloseEvent* event)
{
    // Closed by anything but the label: the program must not be left without a window.
    if (!m_unloading && m_main)
        m_main->show();
    event->accept();
}
