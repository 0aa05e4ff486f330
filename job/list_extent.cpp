#include "job/list_extent.h"

#include "job/list_metrics.h"
#include "job/plan_list.h"

#include <cmath>

int listExtentPixels(const PlanList& list, const ListMetrics& metrics)
{
    // nearbyint rounds an exact half to the even neighbour.
    const double twipsPerPixel = metrics.twipsPerPixelX();
    double widest = 0;
    const int rows = list.count();
    for (int i = 0; i < rows; ++i) {
        const double twips =
            std::nearbyint(metrics.textWidthPixels(list.row(i) + QLatin1Char(' ')) * twipsPerPixel);
        widest = std::max(widest, twips);
    }
    return static_cast<int>(std::nearbyint(widest / twipsPerPixel));
}

void applyListExtent(PlanList& list, const ListMetrics& metrics)
{
    list.setHorizontalExtent(listExtentPixels(list, metrics));
}
