/*
 * Small helpers over the toolkit's X connection for atoms, properties and messages to the window
 * manager. atom() and values() each wait for a server reply, and managerRuns() is built from both.
 */
#include "desktop/x11/x11_atoms.h"

#ifdef TALLOWICK_X11
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

namespace X11 {

xcb_connection_t* connection()
{
    // qGuiApp is null before the application object exists, and the native interface is null on
    // other platforms; both end as a null connection.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

std::vector<uint32_t> values(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                             xcb_atom_t type)
{
    xcb_generic_error_t* error = nullptr;
    // The limit of 4096 counts 32-bit units, while the value length below is in bytes: 16 bytes
    // give 4 values.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), &error);
    std::vector<uint32_t> out;
    if (reply && reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        out.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    // xcb leaves the reply and the error to the caller to free; either may be null, which free()
    // accepts.
    std::free(reply);
    std::free(error);
    return out;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

bool managerRuns(xcb_connection_t* c)
{
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> manager = values(c, rootWindow(c), check, XCB_ATOM_WINDOW);
    // The root's property names a check window, and that window must hold the same single id. If
    // it has been destroyed, its read is empty and the comparison fails.
    return manager.size() == 1 && values(c, manager[0], check, XCB_ATOM_WINDOW) == manager;
}

void sendToRoot(xcb_connection_t* c, xcb_client_message_event_t message)
{
    // The message is a by-value copy, so the caller's own stays unchanged.
    message.response_type = XCB_CLIENT_MESSAGE;
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

}  // namespace X11
#endif
