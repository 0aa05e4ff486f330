#pragma once

// Makes read-only text boxes (QLineEdit) read-only for assistive technology too: their text
// can be read, selected and searched through the accessibility interface, never changed.
// Called once before such a box is first queried; more calls do nothing.
void keepReadOnlyBoxesReadOnly();
