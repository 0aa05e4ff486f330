#pragma once

#include <QString>

#include <functional>

class PlanList;

// The parts of the main window that the job reads and fills. The texts are read
// through functions because generation reads them anew for every row.
struct PlanWindow {
    PlanList& bat1;
    PlanList& bat2;
    std::function<QString()> folIs;
    std::function<QString()> folCon;
    std::function<QString()> text1;
};
