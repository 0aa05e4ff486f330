#pragma once

// Makes read-only text boxes (QLineEdit) read-only for assistive technology too: their text
// can be read, selected and searched through the accessibility interface, never changed.
// Called before such a box is first queried, again in each later QApplication (its factories
// go with the one before); more calls do nothing.
void keepReadOnlyBoxesReadOnly();
