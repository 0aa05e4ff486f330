/*
 * Measures each row, keeps the widest and converts only that one to pixels.
 */
#include "job/list_extent.h"

#include "job/list_metrics.h"
#include "job/plan_list.h"
#include "platform/rounding.h"

#include <algorithm>

int listExtentPixels(const PlanList& list, const ListMetrics& metrics)
{
    const double twipsPerPixel = metrics.twipsPerPixelX();
    double widest = 0;
    const int rows = list.count();
    for (int i = 0; i < rows; ++i) {
        // Rounded to whole twips per row: 10.5 pixels at 15 twips each give 157.5, kept as 158,
        // which ends as 11 pixels.
        const double twips =
            roundHalfEven(metrics.textWidthPixels(list.row(i) + QLatin1Char(' ')) * twipsPerPixel);
        widest = std::max(widest, twips);
    }
    return twipsToPixels(widest, twipsPerPixel);
}

void applyListExtent(PlanList& list, const ListMetrics& metrics)
{
    list.setHorizontalExtent(listExtentPixels(list, metrics));
}
