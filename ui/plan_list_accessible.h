#pragma once

// Gives the plan list boxes (PlanListBox) their interface for assistive technology: a list
// whose rows are items that can be selected, and nothing more, and of which only the current
// row of the list that has the focus reports the focus (the list itself when it has none). Called
// before such a list is first asked for, again in each later QApplication; more calls do nothing.
void offerPlanListInterface();
