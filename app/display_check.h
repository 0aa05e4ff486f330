#pragma once

// True when a window can be shown: a display is set, or a platform was chosen explicitly.
bool displayAvailable();
