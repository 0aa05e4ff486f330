#include "desktop/x11/frame_extents.h"

#include "desktop/x11/x11_atoms.h"

#include <QWidget>

#ifdef TALLOWICK_X11
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

using X11::atom;
using X11::values;

namespace {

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
    xcb_connection_t* c = X11::connection();
    if (!c)
        return std::nullopt;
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
