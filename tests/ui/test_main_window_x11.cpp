// The main window's controls as an X11 window system sees them, on a private Xvfb display,
// without and with window managers. Skipped where no X server can be started.
#include "main_fixture.h"
#include "x_window_properties.h"

#include "desktop/x11/frame_extents.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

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

// The window with the frame its manager put around it (_NET_FRAME_EXTENTS: left, right,
// top, bottom), in root coordinates; the window alone where it has no frame.
QRect framedRect(xcb_window_t window)
{
    xcb_connection_t* c = XWindow::connection();
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, XWindow::root(), 0, 0), nullptr);
    const Geometry size = geometry(window);
    QRect r = at ? QRect(at->dst_x, at->dst_y, size.width, size.height) : QRect();
    std::free(at);
    const QList<quint32> e = xProperty(window, "_NET_FRAME_EXTENTS").values();
    if (e.size() == 4)
        r.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
    return r;
}

// The part of the screen a manager leaves to windows (_NET_WORKAREA), else the whole screen.
QRect workArea()
{
    const QList<quint32> area = xProperty(XWindow::root(), "_NET_WORKAREA").values();
    if (area.size() >= 4)
        return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
    const Geometry screen = geometry(XWindow::root());
    return QRect(0, 0, screen.width, screen.height);
}

// Centred within a pixel either way (centres compared doubled, so halves count).
bool centredIn(const QRect& r, const QRect& area)
{
    return qAbs(2 * r.x() + r.width() - 2 * area.x() - area.width()) <= 2 &&
        qAbs(2 * r.y() + r.height() - 2 * area.y() - area.height()) <= 2;
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Moves the window's frame as a user dragging it would, through the manager
// (_NET_MOVERESIZE_WINDOW from a pager or the user, north-west gravity).
void moveFrame(xcb_window_t window, const QPoint& to)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_MOVERESIZE_WINDOW");
    event.data.data32[0] = 1 | (1 << 8) | (1 << 9) | (2 << 12);  // gravity, x, y, source
    event.data.data32[1] = quint32(to.x());
    event.data.data32[2] = quint32(to.y());
    xcb_connection_t* c = XWindow::connection();
    xcb_send_event(c, 0, XWindow::root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// Starts the row's window manager, if any, and waits for the work area it sets; false (with
// the test skipped or failed) when it cannot be used. A work area left by an earlier manager
// is removed first.
bool startManager(XTestServer& xServer, const QString& windowManager)
{
    xcb_connection_t* c = XWindow::connection();
    xcb_delete_property(c, XWindow::root(), atom("_NET_WORKAREA"));
    xcb_flush(c);
    if (!XWindow::startManager(xServer, windowManager))
        return false;
    if (windowManager.isEmpty())
        return true;
    if (!QTest::qWaitFor([] { return xProperty(XWindow::root(), "_NET_WORKAREA").exists; })) {
        QTest::qFail("the window manager sets no work area", __FILE__, __LINE__);
        return false;
    }
    return true;
}

// Another program holding the clipboard, as a terminal does after a copy: a client of its
// own that owns the CLIPBOARD selection and hands its text over as UTF-8 when asked.
class ClipboardOwner {
public:
    ClipboardOwner(const QByteArray& display, const QByteArray& text)
        : m_c(xcb_connect(display.constData(), nullptr)), m_text(text)
    {
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = intern("CLIPBOARD");
        m_targets = intern("TARGETS");
        m_utf8 = intern("UTF8_STRING");
        xcb_set_selection_owner(m_c, m_window, m_clipboard, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        m_thread = std::thread([this] { serve(); });
    }
    ~ClipboardOwner()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_c);
    }
    bool owns()
    {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr);
        const bool own = reply && reply->owner == m_window && m_window != XCB_NONE;
        std::free(reply);
        return own;
    }

private:
    xcb_atom_t intern(const char* name) { return XWindow::atom(m_c, name); }
    void serve()
    {
        while (!m_stop) {
            xcb_generic_event_t* e = xcb_poll_for_event(m_c);
            if (!e) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(e));
            std::free(e);
        }
    }
    void answer(const xcb_selection_request_event_t& request)
    {
        xcb_selection_notify_event_t notify {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        if (request.target == m_targets) {
            const xcb_atom_t offered[] = {m_targets, m_utf8};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                XCB_ATOM_ATOM, 32, 2, offered);
        } else if (request.target == m_utf8) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                m_utf8, 8, static_cast<uint32_t>(m_text.size()),
                                m_text.constData());
        } else {
            notify.property = XCB_NONE;
        }
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(m_c);
    }

    xcb_connection_t* m_c;
    QByteArray m_text;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE, m_targets = XCB_ATOM_NONE, m_utf8 = XCB_ATOM_NONE;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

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
    void frameControls_data() { XWindow::addManagerRows(); }
    void frameControls()
    {
        QFETCH(QString, windowManager);
        const auto stopManager = qScopeGuard([] { server->stopWindowManager(); });
        if (!startManager(*server, windowManager))
            return;
        const bool managed = !windowManager.isEmpty();

        MainFixture f;
        const auto id = static_cast<xcb_window_t>(f.main.winId());
        if (managed) {
            QTRY_VERIFY_WITH_TIMEOUT(XWindow::listed(id), 10000);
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

    // Shown first, the window with its frame is in the centre of what the manager leaves
    // free of the screen; moved by the user, it stays where it was put when it comes back.
    void centredWithFrame_data() { XWindow::addManagerRows(); }
    void centredWithFrame()
    {
        QFETCH(QString, windowManager);
        const auto stopManager = qScopeGuard([] { server->stopWindowManager(); });
        if (!startManager(*server, windowManager))
            return;
        const bool managed = !windowManager.isEmpty();
        const QRect area = workArea();
        QTRY_COMPARE(QGuiApplication::primaryScreen()->availableGeometry(), area);

        MainFixture f;
        const auto id = static_cast<xcb_window_t>(f.main.winId());
        if (managed) {
            QTRY_VERIFY_WITH_TIMEOUT(XWindow::listed(id), 10000);
            const QList<quint32> extents = xProperty(id, "_NET_FRAME_EXTENTS").values();
            QCOMPARE(extents.size(), 4);
            QVERIFY2(extents[2] > extents[3], "no title bar above the window");
        }
        QTRY_VERIFY2(
            centredIn(framedRect(id), area),
            qPrintable(
                QStringLiteral("frame at %1 in %2").arg(describe(framedRect(id)), describe(area))));
        if (!managed)
            return;

        // Managers differ in the point they take for the frame's corner: where it went counts.
        const QRect centred = framedRect(id);
        moveFrame(id, area.topLeft() + QPoint(40, 30));
        QTRY_VERIFY(framedRect(id) != centred);
        const QRect moved = framedRect(id);
        QVERIFY2(!centredIn(moved, area), qPrintable(describe(moved)));
        // Hidden and shown again, as a copy run does, each once the manager has seen it.
        f.main.hide();
        QTRY_VERIFY(!XWindow::listed(id));
        f.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        QTRY_VERIFY(XWindow::listed(id));
        // Whatever the window asked of the manager on showing has been carried out once a
        // request after it has.
        requestState(id, "_NET_WM_STATE_ABOVE");
        QTRY_VERIFY(state(id).contains(atom("_NET_WM_STATE_ABOVE")));
        QApplication::processEvents();
        QCOMPARE(framedRect(id).topLeft(), moved.topLeft());
    }

    // The frame a manager is about to add is known before the window is mapped, so the
    // window appears in its place without a jump: it is the frame the window then gets.
    void frameEstimate_data() { XWindow::addManagerRows(); }
    void frameEstimate()
    {
        QFETCH(QString, windowManager);
        const auto stopManager = qScopeGuard([] { server->stopWindowManager(); });
        if (!startManager(*server, windowManager))
            return;

        QWidget window;
        window.resize(200, 100);
        const std::optional<QMargins> estimate =
            requestFrameExtents(window, std::chrono::seconds(5));
        if (windowManager.isEmpty()) {
            // Also where an ended manager left its properties on the root window.
            QVERIFY(!estimate);
            return;
        }
        QVERIFY(estimate);
        window.show();
        const auto id = static_cast<xcb_window_t>(window.winId());
        QTRY_VERIFY_WITH_TIMEOUT(XWindow::listed(id), 10000);
        QTRY_VERIFY(XWindow::viewable(id));
        const QList<quint32> e = xProperty(id, "_NET_FRAME_EXTENTS").values();
        QCOMPARE(e.size(), 4);
        QCOMPARE(*estimate, QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])));
        QVERIFY(estimate->top() > 0);
    }

    // A path copied in a terminal with its line end and pasted into the destination box gives
    // the folder itself: Create makes it and the plan's rows go into it.
    void pastedDestination()
    {
        const auto stopManager = qScopeGuard([] { server->stopWindowManager(); });
        if (!startManager(*server, QStringLiteral("openbox")))
            return;
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/a", "in/b"}));
        const QString out = dir.filePath("out");
        ClipboardOwner terminal(server->display(), (out + "\n").toUtf8());
        QTRY_VERIFY(terminal.owns());

        MainFixture f;
        const auto id = static_cast<xcb_window_t>(f.main.winId());
        QTRY_VERIFY_WITH_TIMEOUT(XWindow::listed(id), 10000);
        QTRY_VERIFY(f.main.isActiveWindow());
        f.pickSource(dir.filePath("in"));
        f.ui.FolCon->setFocus();
        f.ui.FolCon->selectAll();
        QCOMPARE(QApplication::clipboard()->text(), out + "\n");  // through the X server
        QTest::keyClick(f.ui.FolCon, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.ui.FolCon->text(), out);
        f.create();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"in", "out"}));
        QCOMPARE(f.ui.Bat2->count(), 2);
        for (const QString& row : f.rows(f.ui.Bat2))
            QVERIFY2(row.startsWith(out + u'/'), qPrintable(row));
    }
};

int main(int argc, char** argv)
{
    return XWindow::runTests<TestMainWindowX11>(argc, argv, server);
}

#include "test_main_window_x11.moc"
