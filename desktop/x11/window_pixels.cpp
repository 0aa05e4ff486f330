#include "desktop/x11/window_pixels.h"

#include "desktop/x11/x11_atoms.h"

#include <QImage>
#include <QWindow>

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef TALLOWICK_X11

struct WindowPixels::Native {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_gcontext_t gc = XCB_NONE;
    uint8_t depth = 0;
    size_t maxRequestBytes = 0;
    std::vector<uint8_t> rows;  // one request's rows, packed
};

namespace {

// The visual of `id` on any screen of the connection, or null.
const xcb_visualtype_t* visualOf(xcb_connection_t* conn, xcb_visualid_t id, uint8_t& depth)
{
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(conn)); screen.rem != 0;
         xcb_screen_next(&screen))
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem != 0;
             xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v))
                if (v.data->visual_id == id) {
                    depth = d.data->depth;
                    return v.data;
                }
    return nullptr;
}

// Whether the server keeps pixels of `depth` as 32-bit words.
bool thirtyTwoBitPixels(xcb_connection_t* conn, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(conn);
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem != 0;
         xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    return false;
}

}  // namespace

std::unique_ptr<WindowPixels> WindowPixels::open(const QWindow& window)
{
    xcb_connection_t* conn = X11::connection();
    if (!conn || !window.handle())
        return nullptr;
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, id), nullptr);
    if (!attributes)
        return nullptr;
    uint8_t depth = 0;
    const xcb_visualtype_t* visual = visualOf(conn, attributes->visual, depth);
    std::free(attributes);
    // A 32-bit RGB image's words as they are: red, green, blue from the high byte down, in
    // the byte order of this machine.
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const auto order = littleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff || (depth != 24 && depth != 32) ||
        !thirtyTwoBitPixels(conn, depth) || xcb_get_setup(conn)->image_byte_order != order)
        return nullptr;

    auto native = std::make_unique<Native>();
    native->connection = conn;
    native->window = id;
    native->depth = depth;
    native->maxRequestBytes = static_cast<size_t>(xcb_get_maximum_request_length(conn)) * 4;
    native->gc = xcb_generate_id(conn);
    const uint32_t noExposures = 0;
    xcb_create_gc(conn, native->gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return std::unique_ptr<WindowPixels>(new WindowPixels(std::move(native)));
}

WindowPixels::WindowPixels(std::unique_ptr<Native> native) : m_native(std::move(native)) {}

WindowPixels::~WindowPixels()
{
    // Only while the toolkit's connection is still the one the context was made on.
    if (X11::connection() != m_native->connection)
        return;
    xcb_free_gc(m_native->connection, m_native->gc);
    xcb_flush(m_native->connection);
}

bool WindowPixels::isFor(const QWindow& window) const
{
    return (window.handle() != nullptr) && X11::connection() == m_native->connection &&
        static_cast<xcb_window_t>(window.winId()) == m_native->window;
}

bool WindowPixels::put(const QImage& image, const QRegion& region)
{
    // Words of alpha (unused or premultiplied), red, green and blue, as the window's pixels.
    if (image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    xcb_connection_t* conn = m_native->connection;
    const size_t room = m_native->maxRequestBytes - sizeof(xcb_put_image_request_t);
    for (const QRect& whole : region.intersected(image.rect())) {
        const size_t rowBytes = static_cast<size_t>(whole.width()) * 4;
        const int rowsPerRequest = static_cast<int>(std::max<size_t>(1, room / rowBytes));
        for (int top = whole.top(); top <= whole.bottom(); top += rowsPerRequest) {
            const int rows = std::min(rowsPerRequest, whole.bottom() + 1 - top);
            m_native->rows.resize(rowBytes * static_cast<size_t>(rows));
            for (int y = 0; y < rows; ++y)
                std::memcpy(m_native->rows.data() + rowBytes * static_cast<size_t>(y),
                            image.constScanLine(top + y) + static_cast<ptrdiff_t>(whole.left()) * 4,
                            rowBytes);
            xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_native->window, m_native->gc,
                          static_cast<uint16_t>(whole.width()), static_cast<uint16_t>(rows),
                          static_cast<int16_t>(whole.left()), static_cast<int16_t>(top), 0,
                          m_native->depth, static_cast<uint32_t>(m_native->rows.size()),
                          m_native->rows.data());
        }
    }
    xcb_flush(conn);
    return true;
}

#else

struct WindowPixels::Native {};

std::unique_ptr<WindowPixels> WindowPixels::open(const QWindow&)
{
    return nullptr;
}

WindowPixels::WindowPixels(std::unique_ptr<Native> native) : m_native(std::move(native)) {}
WindowPixels::~WindowPixels() = default;

bool WindowPixels::isFor(const QWindow&) const
{
    return false;
}

bool WindowPixels::put(const QImage&, const QRegion&)
{
    return false;
}

#endif
