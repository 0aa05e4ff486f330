#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A listening socket that accepts at the kernel's level and never says a word.
class SilentSocket {
public:
    ~SilentSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool listenUnix(const QString& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(a.sun_path, p.constData(), size_t(p.size()) + 1);
        return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
            ::listen(fd, 4) == 0;
    }
    // An X display number on the loopback whose TCP port (6000 + n) this socket holds, so
    // that no other process can take it: listening (a server that never speaks) or only
    // bound (every connection refused, as to a display that is gone).
    int holdXPortOnLoopback(bool listening)
    {
        for (int n = 50; n < 200; ++n) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(6000 + n));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
                (!listening || ::listen(fd, 4) == 0))
                return n;
            ::close(fd);
            fd = -1;
        }
        return -1;
    }
    int fd = -1;
};
