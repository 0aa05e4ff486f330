#pragma once

#include <QRegion>

#include <memory>

class QImage;
class QWindow;

// Pixels sent straight to a shown X11 window with core PutImage requests. The request
// carries the pixels themselves, so once put() returns the server needs nothing more from
// the image: it can be painted again at once, and each put reaches the window after the
// ones before it. Where the window is not an X11 window, or its pixels are not those of a
// 32-bit RGB image, open() gives null.
class WindowPixels {
public:
    [[nodiscard]] static std::unique_ptr<WindowPixels> open(const QWindow& window);
    ~WindowPixels();
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    // Whether this still stands for the native window of `window`.
    [[nodiscard]] bool isFor(const QWindow& window) const;

    // The pixels of `region` (in the image's pixels) of `image`, a copy of the window's
    // surface, put at the same place in the window and sent; false when the image's format
    // is not the window's.
    bool put(const QImage& image, const QRegion& region);

private:
    struct Native;
    explicit WindowPixels(std::unique_ptr<Native> native);
    std::unique_ptr<Native> m_native;
};
