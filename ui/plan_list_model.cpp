/*
 * Stores appended rows at once but reports only the first m_shown to views; publish() moves that
 * mark to the end with one insert notice per batch.
 */
#include "ui/plan_list_model.h"

int PlanListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown);
}

QVariant PlanListModel::data(const QModelIndex& index, int role) const
{
    // The check goes by rowCount(), so a row not yet published yields no data.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_rows.at(index.row());
    case Qt::SizeHintRole:
        return m_rowSize.isValid() ? QVariant(m_rowSize) : QVariant();
    default:
        return {};
    }
}

void PlanListModel::append(const QString& row)
{
    m_rows.append(row);
}

void PlanListModel::publish()
{
    if (!hasUnpublished())
        return;
    // The last index is inclusive: with 3 rows shown and 5 stored, this announces 3 to 4.
    beginInsertRows({}, static_cast<int>(m_shown), static_cast<int>(m_rows.size()) - 1);
    m_shown = m_rows.size();
    endInsertRows();
}

void PlanListModel::clear()
{
    if (m_rows.isEmpty())
        return;
    // Views know of no rows yet, so no reset is needed.
    if (m_shown == 0) {
        m_rows.clear();
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_shown = 0;
    endResetModel();
}

void PlanListModel::setRowSize(const QSize& size)
{
    if (size == m_rowSize)
        return;
    m_rowSize = size;
    if (m_shown > 0)
        emit dataChanged(index(0), index(static_cast<int>(m_shown) - 1), {Qt::SizeHintRole});
}
