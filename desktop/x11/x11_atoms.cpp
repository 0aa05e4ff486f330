#include "desktop/x11/x11_atoms.h"

#ifdef TALLOWICK_X11
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace X11 {

xcb_connection_t* connection()
{
    // qGuiApp is null before the application object exists, and the native interface is null on
    // other platforms; both end as a null connection.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::vector<xcb_atom_t> atoms(xcb_connection_t* c, std::initializer_list<const char*> names)
{
    static std::mutex mutex;
    static std::map<std::pair<xcb_connection_t*, std::string>, xcb_atom_t> known;
    const std::scoped_lock lock(mutex);
    std::vector<xcb_atom_t> out(names.size(), XCB_ATOM_NONE);
    std::vector<std::pair<size_t, xcb_intern_atom_cookie_t>> asked;
    size_t i = 0;
    for (const char* name : names) {
        if (const auto found = known.find({c, name}); found != known.end())
            out[i] = found->second;
        else
            asked.emplace_back(
                i, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name));
        ++i;
    }
    for (const auto& [index, cookie] : asked) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        if (reply && reply->atom != XCB_ATOM_NONE) {
            out[index] = reply->atom;
            known[{c, *(names.begin() + index)}] = reply->atom;
        }
        std::free(reply);
    }
    return out;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    return atoms(c, {name}).front();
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
