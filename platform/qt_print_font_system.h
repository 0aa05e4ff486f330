#pragma once

#include "dialogs/print_font_system.h"

// The font and print dialogs on this system.
class QtPrintFontSystem : public PrintFontSystem {
public:
};
