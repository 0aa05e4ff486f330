#pragma once

class QWidget;

// Gives every control of the main window an accessible name and description, and makes
// the caption over the extension box its label. Nothing changes on screen.
void describeMainControls(QWidget& main);
