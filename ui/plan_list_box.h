#pragma once

#include "job/plan_list.h"

#include <QBasicTimer>
#include <QListView>

class PlanListModel;

// A single-selection, unsorted list box of plan rows whose horizontal scroll range is the
// extent given in pixels, as a classic list box's horizontal extent: rows wider than the
// extent are cut off, and no scroll bar shows while the extent fits the list.
// Appended rows count at once; the view shows them at the next extent, scroll or clear,
// or after a frame's time when events are processed. An empty list with the focus shows
// the focus frame where its first row would stand. A row cut off by the extent or by the
// list's width shows its whole text as a tooltip.
class PlanListBox : public QListView, public PlanList {
    Q_OBJECT

public:
    explicit PlanListBox(QWidget* parent = nullptr);

    [[nodiscard]] int count() const override;
    [[nodiscard]] QString row(int index) const override;
    void append(const QString& row) override;
    void clear() override;
    void setHorizontalExtent(int pixels) override;

    [[nodiscard]] int horizontalExtent() const { return m_extent; }
    // Index of the first visible row; setting it scrolls the list (clamped to its rows).
    int topRow();
    void setTopRow(int row);

signals:
    // The list was scrolled vertically; topRow is the new first visible row.
    void scrolled(int topRow);

protected:
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void updateRowSize();
    void publish();

    PlanListModel* m_model;
    QBasicTimer m_publishTimer;
    int m_extent = 0;
};
