#pragma once

class QWidget;

// Gives every control of the main window an accessible name and description, makes the
// caption over the extension box its label, and has lines read as separators. Nothing changes
// on screen. Called before the window is first shown.
void describeMainControls(QWidget& main);
