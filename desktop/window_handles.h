#pragma once

#include <QtGlobal>

class QWidget;

// Window handles: a 32-bit number per window, as the dialogs' owner fields carry them.
// A window keeps its handle for its lifetime; a destroyed window's handle resolves to nullptr.
namespace WindowHandles {
// The window's handle, issued on first request; 0 for nullptr.
qint32 handleFor(QWidget* window);
// The window behind a handle; nullptr for 0, an unknown handle or a destroyed window.
QWidget* resolve(qint32 handle);
}  // namespace WindowHandles
