#pragma once

#include <QFont>

// The font of both windows and all their controls: Times New Roman, 12 point, normal weight.
QFont windowFont();
