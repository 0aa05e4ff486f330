#include "app/display_check.h"

#include "platform/file_descriptor.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace DisplayCheck {

namespace {

const char* variable(const char* name)
{
    const char* value = std::getenv(name);
    return value && (*value != 0) ? value : nullptr;
}

std::string quoted(const char* text)
{
    return std::string("\"") + text + "\"";
}

using Clock = std::chrono::steady_clock;

// Whole milliseconds, cut down: 0.7 ms left gives 0. A passed deadline gives 0 too, because poll()
// takes a negative timeout as "wait forever".
int msLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Returns false whatever happens, so a probe can record its reason and give up in one statement;
// `why` may be null.
bool fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

// Wayland wire format: every message starts with the object id and a word holding the
// message size (high 16 bits) and the opcode (low 16 bits), in host byte order.
constexpr std::uint32_t kDisplayObject = 1;  // wl_display
constexpr std::uint32_t kCallbackObject = 2;  // the first id a client allocates
// Opcodes count from 0 for each interface, and separately for requests and events. The three zeros
// therefore do not clash: the object id in the header tells which one is meant.
constexpr std::uint16_t kDisplaySync = 0;  // request wl_display.sync(new_id callback)
constexpr std::uint16_t kDisplayError = 0;  // event wl_display.error
constexpr std::uint16_t kCallbackDone = 0;  // event wl_callback.done(serial)

// Connects the non-blocking socket to `address` by the deadline.
bool connected(int sock, const sockaddr_un& address, Clock::time_point deadline, std::string* why)
{
    if (::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EAGAIN)
        return fail(why, std::strerror(errno));
    pollfd p {sock, POLLOUT, 0};
    if (::poll(&p, 1, msLeft(deadline)) <= 0)
        return fail(why, "no answer");
    int error = 0;
    socklen_t size = sizeof(error);
    ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0)
        return fail(why, std::strerror(error));
    return true;
}

enum class Events { NeedMore, Done, Failed };

// Takes the whole events at the front of `buffer`, up to the callback's done.
Events readEvents(std::string& buffer, std::string* why)
{
    while (buffer.size() >= 8) {
        std::uint32_t header[2];
        std::memcpy(header, buffer.data(), sizeof(header));
        const std::uint32_t size = header[1] >> 16;
        const std::uint16_t opcode = header[1] & 0xFFFF;
        if (size < 8 || size > 4096) {
            fail(why, "not a Wayland compositor");
            return Events::Failed;
        }
        if (buffer.size() < size)
            break;
        if (header[0] == kCallbackObject && opcode == kCallbackDone)
            return Events::Done;
        if (header[0] == kDisplayObject && opcode == kDisplayError) {
            fail(why, "the compositor refused the connection");
            return Events::Failed;
        }
        buffer.erase(0, size);
    }
    return Events::NeedMore;
}

}  // namespace

std::string waylandSocketPath(const char* waylandDisplay, const char* runtimeDir)
{
    if (!waylandDisplay || (*waylandDisplay == 0))
        return {};
    if (waylandDisplay[0] == '/')
        return waylandDisplay;
    if (!runtimeDir || (*runtimeDir == 0))
        return {};
    std::string path = runtimeDir;
    if (path.back() != '/')
        path += '/';
    return path + waylandDisplay;
}

bool waylandAnswers(const std::string& socketPath, int timeoutMs, std::string* why)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path))
        return fail(why, "no usable socket path");
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    FileDescriptor sock {::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (sock.get() < 0)
        return fail(why, std::strerror(errno));
    if (!connected(sock.get(), address, deadline, why))
        return false;

    const std::uint32_t sync[3] = {kDisplayObject, (12U << 16) | kDisplaySync, kCallbackObject};
    if (::send(sock.get(), sync, sizeof(sync), MSG_NOSIGNAL) != ssize_t(sizeof(sync)))
        return fail(why, errno ? std::strerror(errno) : "short write");

    // Read events until the callback is done; anything else (delete_id, ...) is skipped.
    std::string buffer;
    for (;;) {
        const Events events = readEvents(buffer, why);
        if (events != Events::NeedMore)
            return events == Events::Done;
        pollfd p {sock.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, msLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return fail(why, "no answer");
        char chunk[512];
        const ssize_t got = ::recv(sock.get(), chunk, sizeof(chunk), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return fail(why, got == 0 ? "connection closed" : std::strerror(errno));
        buffer.append(chunk, size_t(got));
    }
}

bool xAnswers(const char* display, int timeoutMs, std::string* why)
{
    // The attempt runs on a thread of its own that is left behind when the server never
    // answers: it holds only its connection and the shared answer, and ends with the process.
    struct Answer {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<bool> connected;
    };
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto answer = std::make_shared<Answer>();
    try {
        std::thread([answer, name = std::string(display)] {
            xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
            const bool connected = xcb_connection_has_error(connection) == 0;
            xcb_disconnect(connection);
            const std::scoped_lock lock(answer->mutex);
            answer->connected = connected;
            answer->given.notify_one();
        }).detach();
    } catch (const std::system_error& error) {
        return fail(why, error.what());
    }
    std::unique_lock lock(answer->mutex);
    if (!answer->given.wait_until(lock, deadline, [&] { return answer->connected.has_value(); }))
        return fail(why, "no answer");
    if (*answer->connected)
        return true;
    return fail(why, "cannot connect");
}

bool waylandPluginInstalled()
{
    QStringList folders = QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH"))
                              .split(QDir::listSeparator(), Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    return std::ranges::any_of(folders, [](const QString& folder) {
        const QDir platforms(folder + QStringLiteral("/platforms"));
        return !platforms.entryList({QStringLiteral("*qwayland-generic*")}, QDir::Files).isEmpty();
    });
}

namespace {

// Whether the Wayland display answers; where it does not, what was tried is added to `tried`.
bool tryWayland(const char* waylandDisplay, int timeoutMs, std::string& tried)
{
    // Without WAYLAND_DISPLAY a Wayland client takes "wayland-0".
    const char* name = waylandDisplay ? waylandDisplay : "wayland-0";
    const std::string path = waylandSocketPath(name, variable("XDG_RUNTIME_DIR"));
    std::string why = "XDG_RUNTIME_DIR is not set";
    if (!path.empty() && waylandAnswers(path, timeoutMs, &why))
        return true;
    tried += "Wayland " + quoted(path.empty() ? name : path.c_str()) + ": " + why + "; ";
    return false;
}

// Whether the X display answers; where it does not, what was tried is added to `tried`.
bool tryX(const char* xDisplay, int timeoutMs, std::string& tried)
{
    if (!xDisplay) {
        tried += "DISPLAY is not set; ";
        return false;
    }
    std::string why;
    if (xAnswers(xDisplay, timeoutMs, &why))
        return true;
    tried += "X display " + quoted(xDisplay) + ": " + why + "; ";
    return false;
}

// The displays a QT_QPA_PLATFORM list such as "wayland;xcb" names, in its order (true for
// Wayland, false for X); an entry may carry ":options". Empty where an entry is neither:
// not a display of ours to check.
QList<bool> givenDisplays(const std::string& given)
{
    QList<bool> wayland;
    for (const QString& entry : QString::fromStdString(given).split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (name.startsWith(QLatin1String("wayland")))
            wayland.append(true);
        else if (name == QLatin1String("xcb"))
            wayland.append(false);
        else
            return {};
    }
    return wayland;
}

// Without QT_QPA_PLATFORM: Wayland where it answers and the toolkit can use it, else X.
void chooseUnasked(Choice& choice, const char* waylandDisplay, const char* xDisplay, int timeoutMs)
{
    if (waylandDisplay && tryWayland(waylandDisplay, timeoutMs, choice.tried)) {
        if (waylandPluginInstalled()) {
            choice.outcome = Choice::Wayland;
            return;
        }
        choice.tried += "the toolkit's Wayland plugin is not installed (qt6-wayland); ";
    }
    choice.outcome = tryX(xDisplay, timeoutMs, choice.tried) ? Choice::X11 : Choice::None;
    if (!waylandDisplay && choice.outcome == Choice::None)
        choice.tried.insert(0, "WAYLAND_DISPLAY is not set; ");
}

}  // namespace

Choice choose(int timeoutMs)
{
    Choice choice;
    std::string given;
    if (const char* platform = variable("QT_QPA_PLATFORM"))
        given = platform;
    const char* waylandDisplay = variable("WAYLAND_DISPLAY");
    const char* xDisplay = variable("DISPLAY");

    if (!given.empty()) {
        const QList<bool> wayland = givenDisplays(given);
        if (wayland.isEmpty())
            return choice;
        for (bool isWayland : wayland) {
            if (isWayland ? tryWayland(waylandDisplay, timeoutMs, choice.tried)
                          : tryX(xDisplay, timeoutMs, choice.tried)) {
                choice.outcome = Choice::Given;
                choice.tried.clear();
                return choice;
            }
        }
        choice.outcome = Choice::None;
    } else if (variable("WAYLAND_SOCKET")) {
        // A compositor that started the program handed it its connection already.
        choice.outcome = Choice::Wayland;
    } else {
        chooseUnasked(choice, waylandDisplay, xDisplay, timeoutMs);
    }
    if (choice.outcome != Choice::None)
        choice.tried.clear();
    else if (choice.tried.size() >= 2)
        choice.tried.resize(choice.tried.size() - 2);
    return choice;
}

void apply(const Choice& choice)
{
    // Overwriting loses nothing of the user's: choose() gives these two outcomes only when
    // QT_QPA_PLATFORM is unset or empty.
    if (choice.outcome == Choice::Wayland)
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    else if (choice.outcome == Choice::X11)
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

std::string noDisplayMessage(const Choice& choice, const std::string& program)
{
    // The program as the user would type it again; quoted when the shell would split it.
    std::string shown = program.empty() ? std::string("tallowick") : program;
    if (shown.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                "0123456789/._+-") != std::string::npos) {
        // Within single quotes the shell takes every character literally but the quote itself, so
        // that one closes the string, is escaped, and opens it again: it's becomes 'it'\''s'.
        std::string q = "'";
        for (char c : shown)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        shown = q + "'";
    }
    std::string text = "Tallowick needs a graphical display, and none answered";
    text += choice.tried.empty() ? std::string(".") : " (" + choice.tried + ").";
    text += "\nStart it again from a desktop session, or over SSH with X forwarding (ssh -X):\n"
            "    " +
        shown + "\n";
    return text;
}

}  // namespace DisplayCheck
