#include "desktop/frame_extents.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(TALLOWICK_HAVE_XCB) && QT_CONFIG(xcb)
#define TALLOWICK_X11 1
#include <QDeadlineTimer>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#endif

#ifdef TALLOWICK_X11
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The 32-bit values of a property, empty when it is missing or of another type. A window
// that no longer exists reads as empty, without an error for the toolkit to report.
std::vector<uint32_t> values(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                             xcb_atom_t type)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), &error);
    std::vector<uint32_t> out;
    if (reply && reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        out.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    std::free(error);
    return out;
}

// True when a manager runs that says it estimates frames: its check window names itself,
// so a property left behind by a manager that has ended does not count.
bool managerEstimatesFrames(xcb_connection_t* c, xcb_window_t root)
{
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> manager = values(c, root, check, XCB_ATOM_WINDOW);
    if (manager.size() != 1 || values(c, manager[0], check, XCB_ATOM_WINDOW) != manager)
        return false;
    const std::vector<uint32_t> supported =
        values(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    const auto has = [&](const char* name) {
        const xcb_atom_t a = atom(c, name);
        return std::find(supported.begin(), supported.end(), a) != supported.end();
    };
    return has("_NET_FRAME_EXTENTS") && has("_NET_REQUEST_FRAME_EXTENTS");
}

}  // namespace
#endif

std::optional<QMargins> requestFrameExtents(QWidget& window, std::chrono::milliseconds wait)
{
#ifdef TALLOWICK_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (!managerEstimatesFrames(c, root))
        return std::nullopt;
    const auto w = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");

    xcb_client_message_event_t request {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = w;
    request.type = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(c);

    // The manager answers by setting the property: left, right, top, bottom.
    const QDeadlineTimer deadline(wait);
    for (;;) {
        const std::vector<uint32_t> e = values(c, w, extents, XCB_ATOM_CARDINAL);
        if (e.size() == 4)
            return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(1);
    }
#else
    (void)window;
    (void)wait;
    return std::nullopt;
#endif
}
