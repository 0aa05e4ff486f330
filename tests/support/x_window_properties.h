#pragma once

// Reading what an X11 window tells the window system, through the toolkit's own connection,
// for widget tests that run on the xcb platform (see x_test_server.h). Link PkgConfig::XCB.

#include "x_test_server.h"

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QTest>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace XWindow {

// Runs the test on the server's display when it started, else on the offscreen platform, where
// connection() is null and the test skips itself. Call before the application is made.
inline void useDisplayOf(const XTestServer& server, bool started)
{
    if (started) {
        qputenv("DISPLAY", server.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // No session bus: the toolkit would look for the user's (accessibility, themes).
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tallowick-test-bus");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

inline xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// The atom of `name` on the connection `c`, made where missing; XCB_ATOM_NONE on failure.
inline xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The same on the toolkit's connection.
inline xcb_atom_t atom(const char* name)
{
    return atom(connection(), name);
}

struct Property {
    bool exists = false;
    xcb_atom_t type = XCB_ATOM_NONE;
    QByteArray data;
    // The data as 32-bit values (atoms, cardinals, windows).
    QList<quint32> values() const
    {
        QList<quint32> out(data.size() / 4);
        if (!out.isEmpty())
            std::memcpy(out.data(), data.constData(), out.size() * 4);
        return out;
    }
};

inline Property property(xcb_window_t window, xcb_atom_t name)
{
    xcb_connection_t* c = connection();
    Property p;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
    if (reply && reply->type != XCB_ATOM_NONE) {
        p.exists = true;
        p.type = reply->type;
        p.data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                            xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return p;
}

inline Property property(xcb_window_t window, const char* name)
{
    return property(window, atom(name));
}

// Whether the window manager lists the window among the ones it manages.
inline bool listed(xcb_window_t window)
{
    return property(root(), "_NET_CLIENT_LIST").values().contains(window);
}

inline bool viewable(xcb_window_t window)
{
    xcb_connection_t* c = connection();
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return mapped;
}

// True once a window manager manages a newly mapped window: a manager that has only just
// started may not yet handle the windows mapped meanwhile.
inline bool managerReady()
{
    xcb_connection_t* c = connection();
    const xcb_atom_t wmState = atom("WM_STATE");
    for (int attempt = 0; attempt < 20; ++attempt) {
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c, probe);
        xcb_flush(c);
        bool managed = false;
        QDeadlineTimer deadline(500);
        while (!managed && !deadline.hasExpired()) {
            managed = property(probe, wmState).exists;
            if (!managed)
                QThread::msleep(10);
        }
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        if (managed)
            return true;
    }
    return false;
}

// The rows of a test run without a window manager, then under each manager.
inline void addManagerRows()
{
    QTest::addColumn<QString>("windowManager");
    QTest::newRow("no window manager") << QString();
    QTest::newRow("openbox") << QStringLiteral("openbox");
    QTest::newRow("icewm") << QStringLiteral("icewm");
}

// Starts the row's window manager, if any, and waits until it manages new windows; false (with
// the test skipped or failed) when it cannot be used.
inline bool startManager(XTestServer& server, const QString& windowManager)
{
    if (windowManager.isEmpty())
        return true;
    if (!server.startWindowManager(windowManager)) {
        QTest::qSkip(qPrintable(server.reason()), __FILE__, __LINE__);
        return false;
    }
    if (!managerReady()) {
        QTest::qFail("the window manager does not manage windows", __FILE__, __LINE__);
        return false;
    }
    return true;
}

// The main of such a test: the private X server started and `server` set before the
// application is made, then the tests of `Test`.
template <class Test>
int runTests(int argc, char** argv, XTestServer*& server)
{
    XTestServer x;
    server = &x;
    useDisplayOf(x, x.start());
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace XWindow
