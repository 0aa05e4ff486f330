// The main window's controls as an X11 window system sees them, on a private Xvfb display,
// without and with window managers. Skipped where no X server can be started.
#include "main_fixture.h"
#include "x_window_properties.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

XTestServer* server = nullptr;

using XWindow::atom;

// Not `property`: the test class's own QObject::property would hide it.
XWindow::Property xProperty(xcb_window_t window, const char* name)
{
    return XWindow::property(window, name);
}
XWindow::Property xProperty(xcb_window_t window, xcb_atom_t name)
{
    return XWindow::property(window, name);
}

// The hints a window gives a manager about its frame (_MOTIF_WM_HINTS): which of the two
// masks are given, then the functions the manager may offer and the decorations it may draw.
enum : quint32 { HasFunctions = 1, HasDecorations = 2 };
enum : quint32 {
    FuncAll = 1,
    FuncResize = 2,
    FuncMove = 4,
    FuncMinimize = 8,
    FuncMaximize = 16,
    FuncClose = 32
};
enum : quint32 {
    DecorAll = 1,
    DecorBorder = 2,
    DecorResizeHandle = 4,
    DecorTitle = 8,
    DecorMinimize = 32,
    DecorMaximize = 64
};
// WM_NORMAL_HINTS: flags, then the minimum size at 5 and the maximum size at 7.
enum : quint32 { SizeHintMin = 16, SizeHintMax = 32 };

struct Geometry {
    int width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

Geometry geometry(xcb_window_t window)
{
    xcb_connection_t* c = XWindow::connection();
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const Geometry g = reply ? Geometry {reply->width, reply->height} : Geometry {};
    std::free(reply);
    return g;
}

// Asks the manager to add `first` and `second` to the window's state, as a pager would.
void requestState(xcb_window_t window, const char* first, const char* second = nullptr)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_WM_STATE");
    event.data.data32[0] = 1;  // add
    event.data.data32[1] = atom(first);
    event.data.data32[2] = second ? atom(second) : 0;
    event.data.data32[3] = 2;  // from a pager
    xcb_connection_t* c = XWindow::connection();
    xcb_send_event(c, 0, XWindow::root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

QList<quint32> state(xcb_window_t window)
{
    return xProperty(window, "_NET_WM_STATE").values();
}

}  // namespace

class TestMainWindowX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!XWindow::connection())
            QSKIP(qPrintable(QStringLiteral("no X server: ") + server->reason()));
    }

    // Minimise and close, a resizable border, and no maximise.
    void frameControls_data()
    {
        QTest::addColumn<QString>("windowManager");
        QTest::newRow("no window manager") << QString();
        QTest::newRow("openbox") << QStringLiteral("openbox");
        QTest::newRow("icewm") << QStringLiteral("icewm");
    }
    void frameControls()
    {
        QFETCH(QString, windowManager);
        const auto stopManager = qScopeGuard([] { server->stopWindowManager(); });
        const bool managed = !windowManager.isEmpty();
        if (managed) {
            if (!server->startWindowManager(windowManager))
                QSKIP(qPrintable(server->reason()));
            QVERIFY2(XWindow::managerReady(), "the window manager does not manage windows");
        }

        MainFixture f;
        const auto id = static_cast<xcb_window_t>(f.main.winId());
        if (managed) {
            QTRY_VERIFY_WITH_TIMEOUT(
                xProperty(XWindow::root(), "_NET_CLIENT_LIST").values().contains(id), 10000);
            QTRY_VERIFY(xProperty(id, "_NET_WM_ALLOWED_ACTIONS").exists);
            QTRY_VERIFY(xProperty(id, "_NET_FRAME_EXTENTS").exists);
        }

        // What the window asks of any manager.
        const XWindow::Property motif = xProperty(id, "_MOTIF_WM_HINTS");
        QCOMPARE(motif.type, atom("_MOTIF_WM_HINTS"));
        const QList<quint32> hints = motif.values();
        QVERIFY(hints.size() >= 3);
        QCOMPARE(hints[0] & (HasFunctions | HasDecorations), HasFunctions | HasDecorations);
        QCOMPARE(hints[1] & (FuncAll | FuncMaximize), 0u);
        QCOMPARE(hints[1] & (FuncResize | FuncMove | FuncMinimize | FuncClose),
                 FuncResize | FuncMove | FuncMinimize | FuncClose);
        QCOMPARE(hints[2] & (DecorAll | DecorMaximize), 0u);
        QCOMPARE(hints[2] & (DecorBorder | DecorResizeHandle | DecorTitle | DecorMinimize),
                 DecorBorder | DecorResizeHandle | DecorTitle | DecorMinimize);
        // Resizable: no maximum size at or under the minimum.
        const QList<quint32> size = xProperty(id, XCB_ATOM_WM_NORMAL_HINTS).values();
        QVERIFY(size.size() >= 9);
        if (size[0] & SizeHintMax) {
            const quint32 minWidth = (size[0] & SizeHintMin) ? size[5] : 0;
            const quint32 minHeight = (size[0] & SizeHintMin) ? size[6] : 0;
            QVERIFY2(size[7] > minWidth || size[8] > minHeight, "fixed size");
        }
        QCOMPARE(QString::fromUtf8(xProperty(id, "_NET_WM_NAME").data),
                 QStringLiteral("Tallowick"));
        if (!managed)
            return;

        // As the manager shows it: framed with a title bar, active, the focus in FolIs.
        const QList<quint32> extents = xProperty(id, "_NET_FRAME_EXTENTS").values();
        QCOMPARE(extents.size(), 4);
        QVERIFY2(extents[2] > 0, "no title bar");
        QTRY_COMPARE(xProperty(XWindow::root(), "_NET_ACTIVE_WINDOW").values().value(0), id);
        QTRY_COMPARE(QApplication::focusWidget(), f.ui.FolIs);

        const QList<quint32> allowed = xProperty(id, "_NET_WM_ALLOWED_ACTIONS").values();
        for (const char* action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE",
                                   "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MOVE"})
            QVERIFY2(allowed.contains(atom(action)), action);

        // openbox offers maximise to every normal window it can move and resize: it ignores
        // the maximise bits of the hints on purpose, and nothing else a window can say
        // removes maximise while keeping minimise, moving and resizing.
        const char* openbox = "openbox ignores the maximise bits of the hints";
        QEXPECT_FAIL("openbox", openbox, Continue);
        QVERIFY2(!allowed.contains(atom("_NET_WM_ACTION_MAXIMIZE_HORZ")) &&
                     !allowed.contains(atom("_NET_WM_ACTION_MAXIMIZE_VERT")),
                 "the manager offers maximise");

        // A request to maximise from elsewhere (a pager, a key) is refused too. The manager
        // handles requests in order: once the one after it has been carried out, so has it.
        const Geometry before = geometry(id);
        requestState(id, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        requestState(id, "_NET_WM_STATE_ABOVE");
        QTRY_VERIFY(state(id).contains(atom("_NET_WM_STATE_ABOVE")));
        QApplication::processEvents();
        const bool maximised = state(id).contains(atom("_NET_WM_STATE_MAXIMIZED_VERT")) ||
            state(id).contains(atom("_NET_WM_STATE_MAXIMIZED_HORZ")) || geometry(id) != before ||
            f.main.isMaximized();
        QEXPECT_FAIL("openbox", openbox, Continue);
        QVERIFY2(!maximised, "maximised on request");
    }
};

int main(int argc, char** argv)
{
    XTestServer x;
    server = &x;
    XWindow::useDisplayOf(x, x.start());
    QApplication app(argc, argv);
    TestMainWindowX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window_x11.moc"
