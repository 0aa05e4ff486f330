#include "platform/qt_print_font_system.h"
