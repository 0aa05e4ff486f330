#include "desktop/x11/keyboard_focus.h"

#include "desktop/x11/x11_atoms.h"

#include <QWidget>

void takeKeyboardFocus(QWidget& window)
{
    window.activateWindow();
#ifdef TALLOWICK_X11
    xcb_connection_t* c = X11::connection();
    if (!c)
        return;
    if (X11::managerRuns(c)) {
        // The toolkit asks with the time of the last event it saw; a manager that has moved
        // the focus since (icewm, when a focused window went) refuses that. Asked again for
        // now, as an application.
        xcb_client_message_event_t request {};
        request.format = 32;
        request.window = static_cast<xcb_window_t>(window.winId());
        request.type = X11::atom(c, "_NET_ACTIVE_WINDOW");
        request.data.data32[0] = 1;
        request.data.data32[1] = XCB_CURRENT_TIME;
        X11::sendToRoot(c, request);
        return;
    }
    // No manager: the window sets the focus itself, for now, as the server refuses the
    // toolkit's older time once the focus has moved since (a hidden window gave it up).
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, static_cast<xcb_window_t>(window.winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(c);
#endif
}
