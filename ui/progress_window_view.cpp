/*
 * Forwards the copy run's calls to a pr window held through a QPointer, which turns null once the
 * window is destroyed, so every forwarding call tests it first.
 */
#include "ui/progress_window_view.h"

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
    if (m_window)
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
