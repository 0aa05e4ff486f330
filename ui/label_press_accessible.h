#pragma once

// Gives the progress window's label (ProgressLabel) an accessible press action, which does
// what a click on the label does. Called once before such a label is made; more calls do
// nothing.
void offerLabelPressAction();
