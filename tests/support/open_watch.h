#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

// Holds every open of a file in one folder until the test has looked at the file (fanotify
// permission events; root only): the test sees a file exactly as it is when it is opened, its
// creation included, while the process that opens it waits. Opens by the test's own thread
// while it waits in next() would never be answered: the opener must be another thread or
// process.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder)
    {
        m_fan = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (m_fan < 0)
            return;
        const QByteArray path = folder.toUtf8();
        if (::fanotify_mark(m_fan, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                            path.constData()) != 0) {
            ::close(m_fan);
            m_fan = -1;
        }
    }
    // Closing lets every open still held go on.
    ~OpenWatch()
    {
        if (m_fan >= 0)
            ::close(m_fan);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // False where the system offers no such watch (no root, no fanotify): the test skips.
    bool ok() const { return m_fan >= 0; }

    // The file being opened: a descriptor of it, its name in the folder, the opening process.
    struct Open {
        int fd;
        QByteArray name;
        pid_t pid;
    };

    // Waits up to `ms` for the next open in the folder, hands it to `look` while the opener
    // waits, then lets the open go on. False when no open came in time.
    bool next(const std::function<void(const Open&)>& look, int ms = 10000)
    {
        pollfd wait {m_fan, POLLIN, 0};
        if (::poll(&wait, 1, ms) != 1)
            return false;
        fanotify_event_metadata event {};
        if (::read(m_fan, &event, sizeof event) != static_cast<ssize_t>(sizeof event) ||
            event.fd < 0)
            return false;
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", event.fd);
        QByteArray path(4096, '\0');
        const ssize_t n = ::readlink(link, path.data(), static_cast<size_t>(path.size()));
        path.truncate(n < 0 ? 0 : n);
        look(Open {event.fd, path.mid(path.lastIndexOf('/') + 1), event.pid});
        const fanotify_response allow {event.fd, FAN_ALLOW};
        const bool answered = ::write(m_fan, &allow, sizeof allow) == sizeof allow;
        ::close(event.fd);
        return answered;
    }

private:
    int m_fan = -1;
};
