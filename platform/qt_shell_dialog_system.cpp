#include "platform/qt_shell_dialog_system.h"
