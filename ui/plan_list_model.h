#pragma once

#include <QAbstractListModel>
#include <QSize>
#include <QStringList>

// The rows of one plan list. Rows are appended quietly and shown to views in batches
// (publish()), so that a list growing row by row is laid out and painted at a display's
// pace rather than once per row. Every row reports the same size, so that the view's
// contents are exactly as wide as the list's horizontal extent.
class PlanListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index,
                                int role = Qt::DisplayRole) const override;

    // Every row, shown or not yet.
    [[nodiscard]] const QStringList& rows() const { return m_rows; }
    // Adds a row that views see at the next publish().
    void append(const QString& row);
    // Shows the rows appended since the last publish.
    void publish();
    [[nodiscard]] bool hasUnpublished() const { return m_shown < m_rows.size(); }
    void clear();
    // The size every row reports; an invalid size lets the view measure the rows.
    void setRowSize(const QSize& size);

private:
    QStringList m_rows;
    qsizetype m_shown = 0;
    QSize m_rowSize;
};
