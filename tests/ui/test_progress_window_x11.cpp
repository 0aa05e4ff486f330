// The progress window as an X11 window system sees it, on a private Xvfb display, without
// and with a window manager. Skipped where no X server can be started.
#include "x_window_properties.h"

#include "ui/progress_window.h"
#include "ui/progress_window_view.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWindow>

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
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tallowick.png")));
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
        if (!windowManager.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(main.isActiveWindow(), 5000);
#endif
    }
};

int main(int argc, char** argv)
{
    return XWindow::runTests<TestProgressWindowX11>(argc, argv, server);
}

#include "test_progress_window_x11.moc"
