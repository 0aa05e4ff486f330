#pragma once

#include <QAbstractListModel>
#include <QSize>
#include <QStringList>

// The rows of one plan list. Every row reports the same size, so that the view's
// contents are exactly as wide as the list's horizontal extent.
class PlanListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QStringList& rows() const { return m_rows; }
    void append(const QString& row);
    void clear();
    // The size every row reports; an invalid size lets the view measure the rows.
    void setRowSize(const QSize& size);

private:
    QStringList m_rows;
    QSize m_rowSize;
};
