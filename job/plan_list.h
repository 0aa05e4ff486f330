#pragma once

#include <QString>

// One list of the rename plan as the job sees it: rows of text plus the list's
// horizontal scroll range in pixels. The window's list boxes implement it.
class PlanList {
public:
    virtual ~PlanList() = default;
    [[nodiscard]] virtual int count() const = 0;
    [[nodiscard]] virtual QString row(int index) const = 0;
    virtual void append(const QString& row) = 0;
    virtual void clear() = 0;
    virtual void setHorizontalExtent(int pixels) = 0;
};
