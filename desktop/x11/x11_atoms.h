#pragma once

// The desktop's own calls to the X window system, for what the toolkit has no call for. Built
// only where the toolkit runs on X11: TALLOWICK_X11 says so.
#include <QtGui/qtguiglobal.h>

#if QT_CONFIG(xcb)
#define TALLOWICK_X11 1

#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace X11 {

// The toolkit's own X connection; null where the program does not run on X11.
xcb_connection_t* connection();

// The atom of `name`, made when it does not exist yet; XCB_ATOM_NONE when it cannot be had.
// Atoms last as long as the server: each is asked for once per connection and kept.
xcb_atom_t atom(xcb_connection_t* c, const char* name);
// The atoms of `names`, in their order; those not known yet are asked for together, in one
// round trip.
std::vector<xcb_atom_t> atoms(xcb_connection_t* c, std::initializer_list<const char*> names);

// The 32-bit values of a property, empty when it is missing or of another type. A window
// that no longer exists reads as empty, without an error for the toolkit to report.
std::vector<uint32_t> values(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                             xcb_atom_t type);

// The root window of the connection's first screen.
xcb_window_t rootWindow(xcb_connection_t* c);

// True when a window manager runs: its check window names itself, so a property left behind
// by a manager that has ended does not count.
bool managerRuns(xcb_connection_t* c);

// Sends `message` to the root window, as a client asks the window manager, and flushes. Its
// response type is set here.
void sendToRoot(xcb_connection_t* c, xcb_client_message_event_t message);

}  // namespace X11
#endif
