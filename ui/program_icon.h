#pragma once

#include <QIcon>

// The program's icon, for its windows: the scalable picture rendered when the program is built,
// at 16, 22, 24, 48, 64 and 128 pixels and at 32 × 32 in two colours. Raw pixels, so that
// showing a window decodes nothing and loads no image or icon plugin.
QIcon programIcon();
