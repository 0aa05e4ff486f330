#pragma once

class QWidget;

// Gives a shown top-level window the keyboard: asked of the window manager, or, on X11 with
// no manager running (which would give it), taken by the window itself.
void takeKeyboardFocus(QWidget& window);
