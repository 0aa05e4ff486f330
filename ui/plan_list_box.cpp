/*
 * Shows text rows in a list view whose appended rows are published in batches, so a long run of
 * appends does not refresh the view for each one. The first append starts a short timer and its
 * tick publishes what has gathered. Calls that depend on the layout, such as reading or setting
 * the top row, publish at once instead of waiting. Row size is set by hand from the font and the
 * horizontal extent, and has to be renewed when either changes.
 */
#include "ui/plan_list_box.h"

#include "ui/plan_list_accessible.h"
#include "ui/plan_list_model.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QTimerEvent>
#include <QToolTip>

namespace {
// Rows appended in a stretch are shown at most this often (about a display frame).
constexpr int kPublishMs = 16;
}  // namespace

PlanListBox::PlanListBox(QWidget* parent) : QListView(parent), m_model(new PlanListModel(this))
{
    offerPlanListInterface();
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    // Makes the scroll bar count rows, not pixels, which is what lets topRow() and setTopRow() use
    // its value as a row number.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    updateRowSize();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PlanListBox::scrolled);
}

int PlanListBox::count() const
{
    return static_cast<int>(m_model->rows().size());
}

QString PlanListBox::row(int index) const
{
    return m_model->rows().at(index);
}

void PlanListBox::append(const QString& row)
{
    m_model->append(row);
    // A running timer is left alone, since restarting it would put off the display as long as rows
    // keep coming. Rows added at 0, 5 and 10 ms all appear at about 16 ms.
    if (!m_publishTimer.isActive())
        m_publishTimer.start(kPublishMs, this);
}

void PlanListBox::clear()
{
    m_publishTimer.stop();
    m_model->clear();
}

void PlanListBox::setHorizontalExtent(int pixels)
{
    publish();
    m_extent = std::max(pixels, 0);
    updateRowSize();
}

int PlanListBox::topRow()
{
    publish();
    // The view lays out lazily; forcing it now brings the scroll bar up to date with the rows just
    // published.
    executeDelayedItemsLayout();
    return verticalScrollBar()->value();
}

void PlanListBox::setTopRow(int row)
{
    publish();
    // setValue clamps to the bar's range, so with the old range a row near the new end would be
    // cut short.
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(row);
}

void PlanListBox::publish()
{
    m_publishTimer.stop();
    m_model->publish();
}

void PlanListBox::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_publishTimer.timerId()) {
        publish();
        return;
    }
    // The base view runs timers of its own, which must still reach it.
    QListView::timerEvent(event);
}

void PlanListBox::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    // Row height is taken from the font, so a new font needs a new row size.
    if (event->type() == QEvent::FontChange)
        updateRowSize();
}

bool PlanListBox::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid()) {
        QToolTip::hideText();
        return true;
    }
    // Where the row's text is drawn, and whether all of it is seen.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.text = index.data().toString();
    option.features |= QStyleOptionViewItem::HasDisplay;
    const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int end = text.left() + option.fontMetrics.horizontalAdvance(option.text);
    // QRect::right() is the last pixel inside, hence the + 1. Text starting at 3 and 250 wide ends
    // at 253: in a viewport 150 wide it is cut off and gets a tip. A negative left means the start
    // is scrolled out of view.
    const bool cutOff = text.left() < 0 || end > std::min(text.right() + 1, viewport()->width());
    if (cutOff)
        QToolTip::showText(help->globalPos(), option.text, viewport(), visualRect(index));
    else
        QToolTip::hideText();
    return true;
}

void PlanListBox::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (!hasFocus() || model()->rowCount() != 0)
        return;
    // Nothing carries the focus frame of an empty list: draw it on the first row's place.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = QRect(0, 0, viewport()->width(), fontMetrics().height());
    option.backgroundColor = palette().color(QPalette::Base);
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void PlanListBox::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The frame of an empty list belongs to no row, so the whole viewport is repainted to show it,
    // and again on focus loss to remove it.
    viewport()->update();
}

void PlanListBox::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

void PlanListBox::updateRowSize()
{
    // One row is as high as a line of the list's font and as wide as the extent; the
    // view's horizontal range is then the extent less what the viewport shows.
    m_model->setRowSize(QSize(std::max(m_extent, 1), fontMetrics().height()));
    scheduleDelayedItemsLayout();
}
