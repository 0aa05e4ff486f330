#pragma once

class PlanList;
class ListMetrics;

// Sets the list's horizontal range to the width of its widest row plus one space,
// measured in twips and converted to pixels, both rounded half to even.
int listExtentPixels(const PlanList& list, const ListMetrics& metrics);
void applyListExtent(PlanList& list, const ListMetrics& metrics);
