#pragma once

#include <string>

// The display the program is about to open, tried for real before the toolkit starts: a
// set but dead DISPLAY or WAYLAND_DISPLAY would otherwise end in the toolkit's abort.
namespace DisplayCheck {

// How long one display may take to answer.
inline constexpr int kAnswerTimeoutMs = 5000;

struct Choice {
    enum Outcome {
        Leave,  // nothing to check or to change: the toolkit's platform as it stands
        Wayland,  // a compositor answered: use the toolkit's Wayland platform
        X11,  // an X server answered: use the toolkit's X platform
        Given,  // the user's own Wayland or X platform answered: keep it
        None,  // no display answered
    } outcome = Leave;
    std::string tried;  // what was tried and why it failed, for the message
};

// The socket a Wayland client connects to: WAYLAND_DISPLAY, either absolute or a name in
// XDG_RUNTIME_DIR. Empty when it cannot be formed.
std::string waylandSocketPath(const char* waylandDisplay, const char* runtimeDir);

// True when a Wayland compositor on that socket completes one round trip (wl_display.sync
// answered by wl_callback.done) within timeoutMs. *why says what went wrong otherwise.
bool waylandAnswers(const std::string& socketPath, int timeoutMs, std::string* why);

// True when the X server of `display` accepts a connection within timeoutMs. The attempt
// runs on a thread of its own, so a server that never answers cannot hold the program.
bool xAnswers(const char* display, int timeoutMs, std::string* why);

// Whether the toolkit's Wayland platform plugin is installed where the toolkit looks.
bool waylandPluginInstalled();

// Tries the displays named by the environment: with a platform given (QT_QPA_PLATFORM) only
// a Wayland or X one is checked, any other (offscreen, minimal, vnc...) is left alone;
// otherwise Wayland first where WAYLAND_DISPLAY is set, then X. The command line plays no
// part: the toolkit never sees it.
Choice choose(int timeoutMs = kAnswerTimeoutMs);

// Sets QT_QPA_PLATFORM for Wayland or X; leaves it alone for every other outcome.
void apply(const Choice& choice);

// What the user reads when no display answered; `program` is how the program was started.
std::string noDisplayMessage(const Choice& choice, const std::string& program);

}  // namespace DisplayCheck
