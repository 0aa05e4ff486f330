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

// True when a manager runs that says it estimates frames.
bool managerEstimatesFrames(xcb_connection_t* c)
{
    if (!X11::managerRuns(c))
        return false;
    const std::vector<uint32_t> supported =
        values(c, X11::rootWindow(c), atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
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
    // Every atom of the exchange in one round trip, before the window is shown.
    (void)X11::atoms(c,
                     {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_FRAME_EXTENTS",
                      "_NET_REQUEST_FRAME_EXTENTS"});
    if (!managerEstimatesFrames(c))
        return std::nullopt;
    const auto w = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");  // known from the check above

    xcb_client_message_event_t request {};
    request.format = 32;
    request.window = w;
    request.type = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    X11::sendToRoot(c, request);

    // The manager answers by setting the property: left, right, top, bottom. It mostly does
    // within a fraction of a millisecond, so the first looks come soon and the later ones
    // further apart, a millisecond at most.
    const QDeadlineTimer deadline(wait);
    std::chrono::microseconds pause {50};
    for (;;) {
        const std::vector<uint32_t> e = values(c, w, extents, XCB_ATOM_CARDINAL);
        if (e.size() == 4)
            return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::usleep(static_cast<unsigned long>(pause.count()));
        pause = std::min(pause * 2, std::chrono::microseconds {1000});
    }
#else
    (void)window;
    (void)wait;
    return std::nullopt;
#endif
}
