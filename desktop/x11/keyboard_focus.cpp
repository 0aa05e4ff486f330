#include "desktop/x11/keyboard_focus.h"

#include "desktop/x11/x11_atoms.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace {

enum class Holder { Program, NoOne, Other };

#ifdef TALLOWICK_X11
bool ofProgram(xcb_window_t window)
{
    return window != XCB_NONE && QWidget::find(static_cast<WId>(window)) != nullptr;
}

// Who has the keyboard now, asked of the window manager where one runs (it knows the window
// it made active, whatever its frames hold), else of the server.
Holder keyboardHolder(xcb_connection_t* c)
{
    if (X11::managerRuns(c)) {
        const std::vector<uint32_t> active =
            X11::values(c, X11::rootWindow(c), X11::atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        if (active.empty() || active[0] == XCB_NONE)
            return Holder::NoOne;
        return ofProgram(active[0]) ? Holder::Program : Holder::Other;
    }
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == X11::rootWindow(c))
        return Holder::NoOne;
    return ofProgram(focus) ? Holder::Program : Holder::Other;
}
#endif

}  // namespace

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

void takeKeyboardFocusFromNoOne(QWidget& window)
{
    Holder holder = QGuiApplication::focusWindow() ? Holder::Program : Holder::NoOne;
#ifdef TALLOWICK_X11
    xcb_connection_t* c = X11::connection();
    if (c)
        holder = keyboardHolder(c);
#endif
    if (holder != Holder::Other) {
        takeKeyboardFocus(window);
        return;
    }
    // Left to the manager: the window asks for attention until it is made active.
    QApplication::alert(&window);
}
