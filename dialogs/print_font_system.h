#pragma once

// The font and print dialogs with the device contexts, fonts, memory blocks and printers
// they work on.
class PrintFontSystem {
public:
    virtual ~PrintFontSystem() = default;
};
