#pragma once

#include "dialogs/print_font_system.h"

// Records the font and print dialogs asked for and answers as scripted.
class FakePrintFontSystem : public PrintFontSystem {
public:
};
