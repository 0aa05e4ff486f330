// The progress window as an X11 window system sees it, on a private Xvfb display, without
// and with a window manager. Skipped where no X server can be started.
#include "x_window_properties.h"

#include "fake_message_boxes.h"
#include "faulty_file_system.h"
#include "file_helpers.h"
#include "string_plan_list.h"

#include "desktop/qt_event_pump.h"
#include "job/copy_run.h"
#include "ui/program_icon.h"
#include "ui/progress_window.h"
#include "ui/progress_window_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <xcb/xcb.h>
#ifdef TALLOWICK_XTEST
#include <xcb/xtest.h>
#endif

namespace {

XTestServer* server = nullptr;

using XWindow::atom;
using XWindow::connection;
using XWindow::Property;
using XWindow::viewable;

Property xProperty(xcb_window_t window, const char* name)
{
    return XWindow::property(window, name);
}

// The images of an icon property: width, height, then ARGB pixels, for each size.
QList<QImage> icons(const Property& icon)
{
    QList<QImage> out;
    const QList<quint32> v = icon.values();
    for (qsizetype at = 0; at + 2 <= v.size();) {
        const int w = static_cast<int>(v[at]), h = static_cast<int>(v[at + 1]);
        at += 2;
        if (w <= 0 || h <= 0 || at + qsizetype(w) * h > v.size())
            break;
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, v[at + y * w + x]);
        at += qsizetype(w) * h;
        out.append(image);
    }
    return out;
}

// Whether `image` is the program's icon at its size (transparent pixels of any colour).
bool isProgramIcon(const QImage& image)
{
    const QImage own = QApplication::windowIcon()
                           .pixmap(image.size())
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32);
    if (own.size() != image.size())
        return false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = own.pixel(x, y);
            if (a != b && (qAlpha(a) != 0 || qAlpha(b) != 0))
                return false;
        }
    }
    return true;
}

// What the screen shows where the window stands, and what the window paints.
QImage onScreen(QWidget& w)
{
    return w.screen()
        ->grabWindow(0, w.x(), w.y(), w.width(), w.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
QImage painted(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the X server holds in the window, read back on the toolkit's own connection, so after
// everything the toolkit and the window have sent before.
QImage serverPixels(const QWidget& w)
{
    xcb_connection_t* c = connection();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(w.winId()), 0, 0,
                      static_cast<uint16_t>(w.width()), static_cast<uint16_t>(w.height()), ~0u),
        nullptr);
    QImage out;
    if (reply && xcb_get_image_data_length(reply) == w.width() * w.height() * 4)
        out = QImage(xcb_get_image_data(reply), w.width(), w.height(), QImage::Format_RGB32).copy();
    std::free(reply);
    return out;
}

// The progress window as the run drives it, with what the X server holds in the window read
// back after every repaint.
class ReadBackView : public ProgressView {
public:
    explicit ReadBackView(ProgressWindowView& real) : m_real(real) {}
    QStringList texts;
    QList<QImage> shown;

    void show() override { m_real.show(); }
    void setText(const QString& text) override
    {
        m_real.setText(text);
        texts.append(text);
    }
    void repaint() override
    {
        m_real.repaint();
        shown.append(m_real.window() ? serverPixels(*m_real.window()) : QImage());
    }
    void setTag(const QString& tag) override { m_real.setTag(tag); }
    void setToolTip(const QString& tip) override { m_real.setToolTip(tip); }

private:
    ProgressWindowView& m_real;
};

// The window that has the keyboard focus.
xcb_window_t inputFocus()
{
    xcb_connection_t* c = connection();
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    return focus;
}

#ifdef TALLOWICK_XTEST
// The first key code that gives `keysym` unshifted, or 0.
xcb_keycode_t keyCodeOf(xcb_keysym_t keysym)
{
    xcb_connection_t* c = connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    xcb_keycode_t code = 0;
    if (reply) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int k = 0; k < count && code == 0; ++k)
            if (syms[k * reply->keysyms_per_keycode] == keysym)
                code = static_cast<xcb_keycode_t>(setup->min_keycode + k);
        std::free(reply);
    }
    return code;
}

// A key pressed and released on the server's keyboard, as a person would: it goes to the
// window that has the focus.
void typeKey(xcb_keycode_t code)
{
    xcb_connection_t* c = connection();
    for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)})
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}
#endif

// The program's event pump, telling the test the first time the run lets events through: the
// progress window then is on screen, and its id and place are read on the window's thread.
class WatchedPump : public EventPump {
public:
    std::function<void()> first;
    void processPending() override
    {
        if (first)
            std::exchange(first, nullptr)();
        m_real.processPending();
    }

private:
    QtEventPump m_real;
};

// What another client of the X server (a window manager, a screen reader, the user) does
// while the progress window's run waits for a row, through a connection of its own.
class Visitor {
public:
    enum class Input { Click, CloseRequest };

    struct Seen {
        qint64 pingMs = -1;  // how long the answer to a ping took; -1: none within 2 s
        bool repainted = false;  // after being covered and uncovered, it shows what it showed
        QString failure;
    };

    explicit Visitor(const QByteArray& display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~Visitor() { xcb_disconnect(m_c); }

    bool connected() const { return !xcb_connection_has_error(m_c); }

    Seen visit(xcb_window_t window, QRect rect, Input input)
    {
        Seen seen;
        seen.pingMs = ping(window);
        seen.repainted = coverAndUncover(rect, seen.failure);
        if (input == Input::Click) {
#ifdef TALLOWICK_XTEST
            const QPoint at = rect.center();
            xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
                                static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()), 0);
            xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
#endif
        } else {
            xcb_client_message_event_t close {};
            close.response_type = XCB_CLIENT_MESSAGE;
            close.format = 32;
            close.window = window;
            close.type = intern("WM_PROTOCOLS");
            close.data.data32[0] = intern("WM_DELETE_WINDOW");
            close.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&close));
        }
        xcb_flush(m_c);
        // Long enough for the window to have handled the input, had it done so.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return seen;
    }

private:
    xcb_atom_t intern(const char* name)
    {
        return XWindow::atom(m_c, name);
    }

    // A window manager's ping; the answer comes to the root window, for whoever watches its
    // structure or redirects its children (the manager).
    qint64 ping(xcb_window_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        const xcb_atom_t pingAtom = intern("_NET_WM_PING");
        xcb_client_message_event_t ping {};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = window;
        ping.type = intern("WM_PROTOCOLS");
        ping.data.data32[0] = pingAtom;
        ping.data.data32[1] = XCB_CURRENT_TIME;
        ping.data.data32[2] = window;
        QElapsedTimer took;
        took.start();
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&ping));
        xcb_flush(m_c);
        while (took.elapsed() < 2000) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                const bool answer = (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                    m->window == m_root && m->data.data32[0] == pingAtom &&
                    m->data.data32[2] == window;
                std::free(e);
                if (answer)
                    return took.elapsed();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

    QByteArray image(QRect rect)
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<int16_t>(rect.x()),
                          static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                          static_cast<uint16_t>(rect.height()), ~0u),
            nullptr);
        QByteArray out;
        if (reply)
            out = QByteArray(reinterpret_cast<const char*>(xcb_get_image_data(reply)),
                             xcb_get_image_data_length(reply));
        std::free(reply);
        return out;
    }

    // A magenta window over the progress window, then gone: what the server leaves there
    // until the window repaints is magenta.
    bool coverAndUncover(QRect rect, QString& failure)
    {
        const QByteArray before = image(rect);
        const xcb_window_t cover = xcb_generate_id(m_c);
        const uint32_t values[] = {0xff00ff, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, cover, m_root, static_cast<int16_t>(rect.x()),
                          static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                          static_cast<uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(m_c, cover);
        xcb_flush(m_c);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const QByteArray covered = image(rect);
        xcb_destroy_window(m_c, cover);
        xcb_flush(m_c);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const QByteArray after = image(rect);
        if (before.isEmpty() || covered == before) {
            failure = QStringLiteral("the cover did not show");
            return false;
        }
        return after == before;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root;
};

#ifdef TALLOWICK_XTEST
// Another program with a window of its own, through its own connection: the user turns to it
// with a click (or, with no manager, it takes the keyboard itself), and it counts the keys it
// gets.
class OtherProgram {
public:
    explicit OtherProgram(const QByteArray& display)
        : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_window = xcb_generate_id(m_c);
        const uint32_t values[] = {0x336699, XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_root, 20, 20, 240, 160, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_flush(m_c);
    }
    ~OtherProgram() { xcb_disconnect(m_c); }
    bool connected() const { return !xcb_connection_has_error(m_c); }
    xcb_window_t window() const { return m_window; }

    // Shows the window and turns to it; true once it has the keyboard.
    bool turnTo(bool managed)
    {
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (managed) {
            // A click on it, as the user's: the manager sees the time of it.
            xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, 140, 100, 0);
            xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        } else {
            xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        }
        xcb_flush(m_c);
        for (int tries = 0; tries < 100; ++tries) {
            if (hasKeyboard(managed))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The manager's active window is this one, and the server's focus is not elsewhere.
    bool hasKeyboard(bool managed)
    {
        if (managed) {
            const xcb_atom_t activeAtom = XWindow::atom(m_c, "_NET_ACTIVE_WINDOW");
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, m_root, activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            const bool active = p && xcb_get_property_value_length(p) == 4 &&
                *static_cast<const uint32_t*>(xcb_get_property_value(p)) == m_window;
            std::free(p);
            if (!active)
                return false;
        }
        xcb_get_input_focus_reply_t* f =
            xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const bool focused = f && f->focus == m_window;
        std::free(f);
        return focused;
    }

    // Key presses the window got so far.
    int keysGot()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
                ++m_keys;
            std::free(e);
        }
        return m_keys;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
    int m_keys = 0;
};
#endif

// A run of one row: a 4 KiB source copied as 0000.jpg into dst/, both in a folder of the
// test's own.
struct OneRowPlan {
    QTemporaryDir tmp;
    QString source = tmp.filePath(QStringLiteral("photo.raw"));
    QString folder = tmp.filePath(QStringLiteral("dst"));
    StringPlanList bat1 {QStringList {source}};
    StringPlanList bat2 {QStringList {folder + QStringLiteral("/0000.jpg")}};
    PlanWindow plan {bat1, bat2, [] { return QString(); }, [this] { return folder; },
                     [] { return QStringLiteral("jpg"); }};

    OneRowPlan() = default;
    OneRowPlan(const OneRowPlan&) = delete;  // the plan reads this object's folder
    OneRowPlan& operator=(const OneRowPlan&) = delete;

    [[nodiscard]] bool sourceWritten() const { return writeFile(source, QByteArray(4096, 'x')); }
};

}  // namespace

class TestProgressWindowX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!connection())
            QSKIP(qPrintable(QStringLiteral("no X server: ") + server->reason()));
        // As the program sets them: the name and icon the toolkit would give every window.
        QApplication::setApplicationName(QStringLiteral("Tallowick"));
        QApplication::setWindowIcon(programIcon());
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void windowListEntry_data() { XWindow::addManagerRows(); }
    void windowListEntry()
    {
        QFETCH(QString, windowManager);
        const auto stopManager = qScopeGuard([] { server->stopWindowManager(); });
        if (!XWindow::startManager(*server, windowManager))
            return;

        QWidget main;
        ProgressWindowView view(main);
        view.show();
        pr* window = view.window();
        QVERIFY(window);
        const auto closeWindow = qScopeGuard([window] { window->close(); });
        QVERIFY(window->windowHandle()->isExposed());
        const auto id = static_cast<xcb_window_t>(window->winId());
        if (!windowManager.isEmpty()) {
            // Managed: listed by the manager, which has read the window's properties.
            QTRY_VERIFY_WITH_TIMEOUT(XWindow::listed(id), 10000);
            QTRY_VERIFY(xProperty(id, "_NET_FRAME_EXTENTS").exists);
        }

        // No title and no icon for a window list to show.
        for (const char* name : {"_NET_WM_NAME", "WM_NAME", "_NET_WM_VISIBLE_NAME"}) {
            const Property title = xProperty(id, name);
            QVERIFY2(title.data.isEmpty(),
                     qPrintable(QStringLiteral("%1 is \"%2\"")
                                    .arg(QLatin1String(name))
                                    .arg(QString::fromUtf8(title.data))));
        }
        // A manager may show an icon of its own for a window without one, never the program's.
        const Property icon = xProperty(id, "_NET_WM_ICON");
        if (windowManager.isEmpty())
            QVERIFY2(!icon.exists, "the window has an icon");
        for (const QImage& image : icons(icon))
            QVERIFY2(!isProgramIcon(image), "the window has the program's icon");
        // Out of the taskbar.
        QVERIFY2(
            xProperty(id, "_NET_WM_STATE").values().contains(atom("_NET_WM_STATE_SKIP_TASKBAR")),
            "not marked skip-taskbar");

        // As designed on screen: no frame or title bar from a manager, centred, really
        // mapped, and showing what it paints, also after the label changed.
        if (!windowManager.isEmpty())
            QCOMPARE(xProperty(id, "_NET_FRAME_EXTENTS").values(), QList<quint32>({0, 0, 0, 0}));
        QTRY_VERIFY(viewable(id));
        const QPoint centre = window->screen()->geometry().center();
        QTRY_VERIFY2((window->frameGeometry().center() - centre).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("centre at %1,%2")
                                    .arg(window->frameGeometry().center().x())
                                    .arg(window->frameGeometry().center().y())));
        QCOMPARE(window->frameGeometry().size(), window->size());
        QCOMPARE(onScreen(*window), painted(*window));
        view.setText(QStringLiteral("Выполнено 1 из 2\r\nОшибок - 0"));
        view.repaint();
        const QImage shown = onScreen(*window);
        QCOMPARE(shown, painted(*window));
        view.setText(QStringLiteral("Выполнено 2 из 2\r\nОшибок - 0"));
        view.repaint();
        QVERIFY(onScreen(*window) != shown);
        QCOMPARE(onScreen(*window), painted(*window));
    }

    void everyRowOnScreen_data() { XWindow::addManagerRows(); }
    // Every row's text is in the window once the row's repaint returns: what the X server
    // holds there is what the window paints with that text, frame and all.
    void everyRowOnScreen()
    {
        QFETCH(QString, windowManager);
        const auto stopManager = qScopeGuard([] { server->stopWindowManager(); });
        if (!XWindow::startManager(*server, windowManager))
            return;

        // 12 rows: counts of one and two digits; the copies already there fail.
        constexpr int rows = 12;
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("dst"));
        QVERIFY(QDir().mkpath(folder));
        QStringList sources, targets;
        for (int i = 0; i < rows; ++i) {
            sources.append(tmp.filePath(QStringLiteral("src%1").arg(i)));
            QVERIFY(writeFile(sources.last(), QByteArray(64, char('a' + i))));
            targets.append(folder + QStringLiteral("/%1.jpg").arg(i, 4, 10, QChar(u'0')));
            if (i % 5 == 2)
                QVERIFY(writeFile(targets.last(), QByteArray("there")));
        }
        StringPlanList bat1(sources), bat2(targets);
        const PlanWindow plan {bat1, bat2, [] { return QString(); }, [&] { return folder; },
                               [] { return QStringLiteral("jpg"); }};
        FaultyFileSystem fs;
        FakeMessageBoxes boxes;
        QtEventPump pump;
        QWidget main;
        main.resize(300, 200);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        ProgressWindowView real(main);
        ReadBackView view(real);

        const int failures = CopyRun(plan, fs, boxes, &pump).run(view, [&] { main.hide(); });
        QCOMPARE(failures, 2);
        pr* window = real.window();
        QVERIFY(window);
        const auto closeWindow = qScopeGuard([window] { window->close(); });
        QCOMPARE(view.texts.size(), rows);
        QCOMPARE(view.shown.size(), rows);
        QCOMPARE(view.texts.last(), CopyRun::progressText(rows, rows, 2));
        for (int i = 0; i < rows; ++i) {
            window->Label1()->setText(view.texts[i]);
            QVERIFY2(
                view.shown[i] == painted(*window),
                qPrintable(QStringLiteral("row %1: the window does not show \"%2\"")
                               .arg(i + 1)
                               .arg(QString(view.texts[i])
                                        .replace(QStringLiteral("\r\n"), QStringLiteral(" / ")))));
            if (i > 0)
                QVERIFY(view.shown[i] != view.shown[i - 1]);
        }
    }

    // A row's repaint does not wait for the X server to be done with the rows before: with
    // the server stopped, a few rows are still painted (as many as the connection's buffer
    // holds), and once it goes on it shows the last.
    void paintsWithoutWaitingForServer()
    {
        QWidget main;
        ProgressWindowView view(main);
        view.show();
        pr* window = view.window();
        QVERIFY(window);
        const auto closeWindow = qScopeGuard([window] { window->close(); });
        constexpr int rows = 6;
        view.setText(CopyRun::progressText(1, rows, 0));
        view.repaint();
        QCOMPARE(serverPixels(*window), painted(*window));

        QVERIFY(server->pid() > 0);
        QCOMPARE(kill(server->pid(), SIGSTOP), 0);
        std::atomic<bool> painting {true};
        std::atomic<bool> waited {false};
        // Should a repaint wait for the server, it goes on after a while and the test fails.
        std::thread watchdog([&] {
            for (int slice = 0; slice < 500 && painting; ++slice)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            waited = painting.load();
            kill(server->pid(), SIGCONT);
        });
        for (int row = 2; row <= rows; ++row) {
            view.setText(CopyRun::progressText(row, rows, row / 4));
            view.repaint();
        }
        painting = false;
        watchdog.join();
        QVERIFY2(!waited, "a repaint waited for the stopped X server");
        QCOMPARE(serverPixels(*window), painted(*window));
    }

    void aliveDuringSlowRow_data()
    {
        QTest::addColumn<QString>("windowManager");
        QTest::addColumn<int>("input");
        for (const QString& manager : {QString(), QStringLiteral("openbox")}) {
            const QString under = manager.isEmpty() ? QStringLiteral("no window manager") : manager;
            QTest::newRow(qPrintable(QStringLiteral("click, %1").arg(under)))
                << manager << int(Visitor::Input::Click);
            QTest::newRow(qPrintable(QStringLiteral("close request, %1").arg(under)))
                << manager << int(Visitor::Input::CloseRequest);
        }
    }

    // While a row's copy takes its time, the window answers a ping at once and repaints when
    // uncovered; a click, or a close request (which the toolkit counts as input), made
    // meanwhile acts only once the run is over.
    void aliveDuringSlowRow()
    {
        QFETCH(QString, windowManager);
        QFETCH(int, input);
#ifndef TALLOWICK_XTEST
        if (input == int(Visitor::Input::Click))
            QSKIP("built without the X test extension's library (xcb-xtest)");
#endif
        const auto stopManager = qScopeGuard([] { server->stopWindowManager(); });
        if (!XWindow::startManager(*server, windowManager))
            return;
        Visitor visitor(server->display());
        QVERIFY(visitor.connected());

        const OneRowPlan one;
        QVERIFY(one.sourceWritten());
        FaultyFileSystem fs;
        FakeMessageBoxes boxes;
        WatchedPump pump;
        QWidget main;
        main.resize(300, 200);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        ProgressWindowView view(main);

        // The row's copy waits until the visitor is done; the visitor starts once the run
        // first lets events through, while it waits for the row.
        std::promise<std::pair<xcb_window_t, QRect>> shown;
        std::promise<Visitor::Seen> visited;
        std::shared_future<Visitor::Seen> seen = visited.get_future().share();
        pump.first = [&] {
            pr* window = view.window();
            shown.set_value(
                {window ? static_cast<xcb_window_t>(window->winId()) : xcb_window_t(XCB_NONE),
                 window ? window->frameGeometry() : QRect()});
        };
        fs.duringCopy = [&](const QString&, const QString&) {
            seen.wait_for(std::chrono::seconds(20));
        };
        std::thread visiting([&] {
            std::future<std::pair<xcb_window_t, QRect>> where = shown.get_future();
            if (where.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                Visitor::Seen none;
                none.failure = QStringLiteral("the run let no events through");
                visited.set_value(none);
                return;
            }
            const auto [window, rect] = where.get();
            visited.set_value(visitor.visit(window, rect, Visitor::Input(input)));
        });
        const auto join = qScopeGuard([&] { visiting.join(); });

        const int failures = CopyRun(one.plan, fs, boxes, &pump).run(view, [&] { main.hide(); });
        QPointer<pr> window = view.window();
        // Nothing the visitor did has acted yet.
        QVERIFY(window && window->isVisible());
        QVERIFY(!main.isVisible());
        QCOMPARE(failures, 0);
        QCOMPARE(window->Tag(), QStringLiteral("13"));

        const Visitor::Seen result = seen.get();

        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        QVERIFY2(result.pingMs >= 0 && result.pingMs < 500,
                 qPrintable(QStringLiteral("ping answered after %1 ms").arg(result.pingMs)));
        QVERIFY2(result.repainted, "not repainted when uncovered during the row");

        // Handled now, as the run has ended.
        QTRY_VERIFY(main.isVisible());
        QTRY_VERIFY(window.isNull());
        QVERIFY(QFileInfo::exists(one.folder + QStringLiteral("/0000.jpg")));
    }

    void keyboardClosesAfterRun_data()
    {
        QTest::addColumn<QString>("windowManager");
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<bool>("marked");
        const struct {
            const char* name;
            quint32 keysym;
        } keys[] = {{"Return", 0xff0d}, {"Space", 0x20}, {"Escape", 0xff1b}};
        for (const QString& manager :
             {QString(), QStringLiteral("openbox"), QStringLiteral("icewm")}) {
            const QString under = manager.isEmpty() ? QStringLiteral("no window manager") : manager;
            for (const auto& k : keys)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(k.name, under)))
                    << manager << k.keysym << true;
            QTest::newRow(qPrintable(QStringLiteral("Return before the mark, %1").arg(under)))
                << manager << quint32(0xff0d) << false;
        }
    }

    // The run ends with the progress window holding the keyboard, still out of the taskbar;
    // a key typed on the server's keyboard then brings the main window back, with the focus.
    void keyboardClosesAfterRun()
    {
#ifndef TALLOWICK_XTEST
        QSKIP("built without the X test extension's library (xcb-xtest)");
#else
        QFETCH(QString, windowManager);
        QFETCH(quint32, keysym);
        QFETCH(bool, marked);
        const auto stopManager = qScopeGuard([] { server->stopWindowManager(); });
        if (!XWindow::startManager(*server, windowManager))
            return;
        const xcb_keycode_t code = keyCodeOf(keysym);
        QVERIFY(code != 0);

        // The main window has the keyboard when Start is clicked.
        QWidget main;
        main.resize(300, 200);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));

        ProgressWindowView view(main);
        view.show();
        main.hide();
        QPointer<pr> window = view.window();
        QVERIFY(window);
        const auto closeWindow = qScopeGuard([window] {
            if (window)
                window->close();
        });
        const auto id = static_cast<xcb_window_t>(window->winId());
        view.setText(QStringLiteral("Выполнено 1 из 1\r\nОшибок - 0"));
        view.repaint();
        if (marked) {
            view.setTag(QStringLiteral("13"));
            view.setToolTip(QStringLiteral("Кликните на надписи для закрытия окна"));
            QTRY_COMPARE_WITH_TIMEOUT(inputFocus(), id, 5000);
            QTRY_VERIFY(window->isActiveWindow());
        } else {
            QTest::qWait(200);
        }
        QVERIFY2(
            xProperty(id, "_NET_WM_STATE").values().contains(atom("_NET_WM_STATE_SKIP_TASKBAR")),
            "not marked skip-taskbar");

        typeKey(code);
        if (!marked) {
            QTest::qWait(300);
            QVERIFY(window && window->isVisible());
            QVERIFY(!main.isVisible());
            return;
        }
        QTRY_VERIFY(main.isVisible());
        QTRY_VERIFY(window.isNull());
        // icewm, when the focused window goes, at times keeps the focus on a window of its
        // own whatever is asked: checked under openbox.
        if (windowManager == QLatin1String("openbox"))
            QTRY_VERIFY_WITH_TIMEOUT(main.isActiveWindow(), 5000);
#endif
    }

    void focusStaysWithAnotherProgram_data()
    {
        QTest::addColumn<QString>("windowManager");
        QTest::newRow("no window manager") << QString();
        QTest::newRow("openbox") << QStringLiteral("openbox");
    }

    // The user turns to another program while a row is copied: at the end of the run that
    // program keeps the keyboard, the progress window asks for attention instead, and Return
    // goes to the other program, leaving the progress window open.
    void focusStaysWithAnotherProgram()
    {
#ifndef TALLOWICK_XTEST
        QSKIP("built without the X test extension's library (xcb-xtest)");
#else
        QFETCH(QString, windowManager);
        const bool managed = !windowManager.isEmpty();
        const auto stopManager = qScopeGuard([] { server->stopWindowManager(); });
        if (!XWindow::startManager(*server, windowManager))
            return;
        const xcb_keycode_t returnKey = keyCodeOf(0xff0d);
        QVERIFY(returnKey != 0);
        OtherProgram other(server->display());
        QVERIFY(other.connected());

        const OneRowPlan one;
        QVERIFY(one.sourceWritten());
        FaultyFileSystem fs;
        FakeMessageBoxes boxes;
        QtEventPump pump;
        QWidget main;
        main.resize(300, 200);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        ProgressWindowView view(main);

        // The row's copy is slow: the user turns to the other program meanwhile.
        std::atomic<bool> turned {false};
        fs.duringCopy = [&](const QString&, const QString&) { turned = other.turnTo(managed); };
        QCOMPARE(CopyRun(one.plan, fs, boxes, &pump).run(view, [&] { main.hide(); }), 0);
        QVERIFY2(turned, "the other program did not get the keyboard");
        QPointer<pr> window = view.window();
        QVERIFY(window);
        const auto closeWindow = qScopeGuard([window] {
            if (window)
                window->close();
        });
        QCOMPARE(window->Tag(), QStringLiteral("13"));
        const auto id = static_cast<xcb_window_t>(window->winId());
        if (managed)
            QTRY_VERIFY(xProperty(id, "_NET_WM_STATE")
                            .values()
                            .contains(atom("_NET_WM_STATE_DEMANDS_ATTENTION")));
        QTest::qWait(300);
        QVERIFY(other.hasKeyboard(managed));
        QVERIFY(inputFocus() != id);
        QVERIFY(!window->isActiveWindow());

        typeKey(returnKey);
        QTRY_COMPARE(other.keysGot(), 1);
        QTest::qWait(200);
        QVERIFY(window && window->isVisible());
        QVERIFY(!main.isVisible());
#endif
    }
};

int main(int argc, char** argv)
{
    return XWindow::runTests<TestProgressWindowX11>(argc, argv, server);
}

#include "test_progress_window_x11.moc"
