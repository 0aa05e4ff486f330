#pragma once

// Gives the progress window's label (ProgressLabel) an accessible press action, which does
// what a click on the label does. Called before such a label is made, again in each later
// QApplication (its factories go with the one before); more calls do nothing.
void offerLabelPressAction();
