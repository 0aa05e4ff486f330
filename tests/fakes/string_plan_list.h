#pragma once

#include "job/plan_list.h"

#include <QStringList>

// A plan list held in memory: the window's lists for tests and benchmarks without one.
class StringPlanList : public PlanList {
public:
    StringPlanList() = default;
    explicit StringPlanList(QStringList rows) : m_rows(std::move(rows)) {}

    int count() const override { return static_cast<int>(m_rows.size()); }
    QString row(int index) const override { return m_rows.at(index); }
    void append(const QString& row) override { m_rows.append(row); }
    void clear() override { m_rows.clear(); }
    void setHorizontalExtent(int pixels) override { m_extent = pixels; }

    const QStringList& rows() const { return m_rows; }
    int horizontalExtent() const { return m_extent; }

private:
    QStringList m_rows;
    int m_extent = -1;  // -1: never set
};
