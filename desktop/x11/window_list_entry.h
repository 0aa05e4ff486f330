#pragma once

class QWidget;

// Takes a top-level window out of the window system's lists of windows: no title and no
// icon for a window list to show, and no taskbar entry. Call it before the window is first
// shown; it makes the native window when there is none yet. Where the window system is not
// X11 it does nothing.
void keepOutOfWindowLists(QWidget& window);
