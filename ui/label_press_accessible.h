#pragma once

class QLabel;
class QWidget;

// Gives the progress window's label (ProgressLabel) its interface for assistive technology:
// a progress indicator (the rows done of the rows, the text on one line) that can be pressed,
// with the click's effect. Called before such a label is made, again in each later
// QApplication (its factories go with the one before); more calls do nothing.
void offerLabelPressAction();

// Names the progress window for assistive technology (no caption is shown) and has its label
// announce a new text at most once every 100 ms, the last one always.
void describeProgressWindow(QWidget& window, QLabel& label);
