/*
 * Presents a plan list to assistive technology as a list with one child for each model row. The
 * list's interface makes a row's interface on first request, registers it with Qt and keeps only
 * its id. A row holds just its list and number, and reads text, place and state from the view
 * whenever asked. Since a number may mean another row after a reset, removal or layout change, all
 * row interfaces are dropped then and made again on demand.
 */
#include "ui/plan_list_accessible.h"

#include "ui/plan_list_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>

namespace {

// One row of a plan list.
class PlanRowAccessible : public QAccessibleInterface {
public:
    PlanRowAccessible(PlanListBox* list, int row) : m_list(list), m_row(row) {}

    [[nodiscard]] int row() const { return m_row; }

    [[nodiscard]] bool isValid() const override
    {
        // The pointer turns null when the list is destroyed, and the model may have shrunk: with 5
        // rows, numbers 0 to 4 are valid. The methods below that read the model or view check this
        // first.
        return (m_list != nullptr) && m_row < m_list->model()->rowCount();
    }
    // A row is no QObject, so Qt can know it only by the id it gets on registration.
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_list.data());
    }
    [[nodiscard]] QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*unused*/) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override
    {
        return nullptr;
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return index().data().toString();
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

    [[nodiscard]] QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect is in viewport coordinates, while assistive technology expects screen
        // coordinates.
        const QRect shown = m_list->visualRect(index());
        return {m_list->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = m_list->selectionModel()->isSelected(index());
        s.focused = m_list->hasFocus() && m_list->currentIndex() == index();
        // A row scrolled out of the viewport still exists as a child but counts as invisible.
        s.invisible = !m_list->visualRect(index()).intersects(m_list->viewport()->rect());
        s.disabled = !m_list->isEnabled();
        return s;
    }

private:
    [[nodiscard]] QModelIndex index() const { return m_list->model()->index(m_row, 0); }

    QPointer<PlanListBox> m_list;
    int m_row;
};

// The list, its rows as children; the rows' interfaces are made as they are asked for and
// dropped when the rows go.
class PlanListAccessible : public QAccessibleWidget {
public:
    explicit PlanListAccessible(PlanListBox* list) : QAccessibleWidget(list, QAccessible::List)
    {
        QAbstractItemModel* model = list->model();
        // With m_watch as context, the connections end with this interface, so a model that
        // outlives it cannot call forget() on a dead object.
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_watch, [this] { forget(); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_watch, [this] { forget(); });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &m_watch, [this] { forget(); });
    }
    // Qt's registry owns the row interfaces, so they would stay there after the list's interface
    // is gone if they were not deleted here.
    ~PlanListAccessible() override { forget(); }
    PlanListAccessible(const PlanListAccessible&) = delete;
    PlanListAccessible& operator=(const PlanListAccessible&) = delete;

    // With the focus on a row, the row reports it and the list does not.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Exactly one of the two reports the focus; an empty list has no valid current index and
        // keeps it.
        if (s.focused && list()->currentIndex().isValid())
            s.focused = false;
        return s;
    }

    int childCount() const override { return list()->model()->rowCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // The same row gives the same interface until forget(), so clients see a stable identity.
        if (const auto found = m_rows.constFind(index); found != m_rows.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* row = new PlanRowAccessible(list(), index);
        // Registration hands the new interface to Qt; from here on it is deleted through its id,
        // not with delete.
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Null or an interface of another kind fails the cast and gives -1, as does a row whose
        // number is past the end.
        const auto* row = dynamic_cast<const PlanRowAccessible*>(child);
        return row && row->isValid() ? row->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The reverse of the mapping in the row's rect(): screen point to viewport point, then to
        // a row; empty space below the last row gives null.
        const QModelIndex at = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = list()->currentIndex();
        return list()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    // The cast holds because the constructor accepts nothing but a PlanListBox.
    PlanListBox* list() const { return static_cast<PlanListBox*>(widget()); }
    void forget()
    {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
        m_rows.clear();
    }

    QObject m_watch;
    // Row number to registered id; mutable because child() is const yet fills it on demand.
    mutable QHash<int, QAccessible::Id> m_rows;
};

QAccessibleInterface* planListFactory(const QString& className, QObject* object)
{
    auto* list = qobject_cast<PlanListBox*>(object);
    if (list && className == QLatin1String("PlanListBox"))
        return new PlanListAccessible(list);
    return nullptr;
}

}  // namespace

void offerPlanListInterface()
{
    QAccessible::installFactory(planListFactory);
}
