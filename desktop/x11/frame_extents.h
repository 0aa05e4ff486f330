#pragma once

#include <QMargins>

#include <chrono>
#include <optional>

class QWidget;

// The frame a window manager is about to put around a top-level window that is not mapped
// yet, as the manager itself estimates it (_NET_REQUEST_FRAME_EXTENTS). Waits at most `wait`
// for the answer; makes the native window when there is none yet. nullopt where the window
// system is not X11, no manager runs that estimates frames, or it did not answer in time.
std::optional<QMargins> requestFrameExtents(QWidget& window, std::chrono::milliseconds wait);
