#include "desktop/x11/window_list_entry.h"

#include "desktop/x11/x11_atoms.h"

#include <QWidget>

#ifdef TALLOWICK_X11
#include <algorithm>

using X11::atom;
#endif

void keepOutOfWindowLists(QWidget& window)
{
#ifdef TALLOWICK_X11
    xcb_connection_t* c = X11::connection();
    if (!c)
        return;
    const auto w = static_cast<xcb_window_t>(window.winId());

    // The toolkit names every window (the program's name stands in for an empty title) and
    // gives it the program's icon: an empty name and no icon instead.
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, name), utf8, 8, 0, nullptr);
    for (xcb_atom_t name : {XCB_ATOM_WM_NAME, XCB_ATOM_WM_ICON_NAME})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_delete_property(c, w, atom(c, "_NET_WM_ICON"));

    // Out of the taskbar. The window is not mapped yet, so its state is set directly; the
    // toolkit keeps states it does not manage itself when it maps the window.
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    std::vector<xcb_atom_t> states = X11::values(c, w, state, XCB_ATOM_ATOM);
    if (std::find(states.begin(), states.end(), skipTaskbar) == states.end())
        states.push_back(skipTaskbar);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(c);
#else
    (void)window;
#endif
}
