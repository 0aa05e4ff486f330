#pragma once

class QWidget;

// Gives a shown top-level window the keyboard: asked of the window manager, or, on X11 with
// no manager running (which would give it), taken by the window itself.
void takeKeyboardFocus(QWidget& window);

// Gives a shown top-level window the keyboard only where that takes it from no other program:
// when one of the program's windows has the keyboard (the manager gave it one), or no window
// has. Where another program's window has it, the window only asks for the user's attention
// and the manager decides.
void takeKeyboardFocusFromNoOne(QWidget& window);
