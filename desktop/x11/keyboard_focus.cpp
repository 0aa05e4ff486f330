#include "desktop/x11/keyboard_focus.h"

#include "desktop/x11/x11_atoms.h"

#include <QWidget>

#ifdef TALLOWICK_X11
namespace {

// True when a manager runs: its check window names itself, so a property left behind by a
// manager that has ended does not count.
bool managerRuns(xcb_connection_t* c)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = X11::atom(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> manager = X11::values(c, root, check, XCB_ATOM_WINDOW);
    return manager.size() == 1 && X11::values(c, manager[0], check, XCB_ATOM_WINDOW) == manager;
}

}  // namespace
#endif

void takeKeyboardFocus(QWidget& window)
{
    window.activateWindow();
#ifdef TALLOWICK_X11
    xcb_connection_t* c = X11::connection();
    if (!c)
        return;
    if (managerRuns(c)) {
        // The toolkit asks with the time of the last event it saw; a manager that has moved
        // the focus since (icewm, when a focused window went) refuses that. Asked again for
        // now, as an application.
        xcb_client_message_event_t request {};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = static_cast<xcb_window_t>(window.winId());
        request.type = X11::atom(c, "_NET_ACTIVE_WINDOW");
        request.data.data32[0] = 1;
        request.data.data32[1] = XCB_CURRENT_TIME;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(c);
        return;
    }
    // No manager: the window sets the focus itself, for now, as the server refuses the
    // toolkit's older time once the focus has moved since (a hidden window gave it up).
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, static_cast<xcb_window_t>(window.winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(c);
#endif
}
