#include "ui/progress_window_view.h"

#include "ui/progress_label.h"
#include "ui/progress_window.h"

#include <QLabel>

ProgressWindowView::ProgressWindowView(QWidget& main) : m_main(main) {}

pr* ProgressWindowView::window() const
{
    return m_window;
}

void ProgressWindowView::show()
{
    // A second show while the window is loaded reuses it.
    if (!m_window)
        m_window = new pr(&m_main);
    m_window->showModeless();
}

void ProgressWindowView::setText(const QString& text)
{
    if (m_window)
        m_window->Label1()->setText(text);
}

void ProgressWindowView::repaint()
{
    if (!m_window)
        return;
    // The label sends what changed to the screen itself where it can; else the toolkit
    // repaints it, and waits for the window system to be done with its last paint first.
    auto* label = qobject_cast<ProgressLabel*>(m_window->Label1());
    if (!label || !label->paintNow())
        m_window->repaint(m_window->Label1()->geometry());
}

void ProgressWindowView::setTag(const QString& tag)
{
    if (m_window)
        m_window->setTag(tag);
}

void ProgressWindowView::setToolTip(const QString& tip)
{
    if (m_window)
        m_window->Label1()->setToolTip(tip);
}
