// Starts a program and measures the time until the X server maps its first window, and how
// many shared libraries the program has loaded by then; the program is ended after that.
//
//   first_map PROGRAM [ARGUMENT...]     (on the X server DISPLAY names, with no window
//                                        manager: the first window mapped is the program's)
//
// Prints "ms MS libraries N".
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The shared objects mapped into process `pid`.
[[nodiscard]] int sharedLibraries(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> paths;
    for (std::string line; std::getline(maps, line);) {
        const std::string::size_type slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos)
            paths.insert(path);
    }
    return static_cast<int>(paths.size());
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fputs("usage: first_map PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fputs("first_map: no X server\n", stderr);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
    // Watching before the program starts.
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (pid < 0)
        return 1;

    double ms = -1;
    pollfd watch {xcb_get_file_descriptor(conn), POLLIN, 0};
    while (ms < 0 && poll(&watch, 1, 20000) > 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && ms < 0)
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count();
            std::free(event);
        }
        if (xcb_connection_has_error(conn))
            break;
    }
    const int libraries = sharedLibraries(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(conn);
    if (ms < 0) {
        std::fputs("first_map: no window was mapped\n", stderr);
        return 1;
    }
    std::printf("ms %.1f libraries %d\n", ms, libraries);
    return 0;
}
