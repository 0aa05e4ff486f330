#pragma once

#include <QIcon>

// The program's icon, for its windows: the scalable picture at every size, and at 32 × 32 the
// same picture in two colours, rendered from it when the program is built.
QIcon programIcon();
