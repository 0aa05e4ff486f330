/*
 * Turns a shortfall of the file system that a caller met into one debug line. The folder's path is
 * read back from its open descriptor through /proc, errorText() puts the errno into words, and
 * both go to the category, which by default lets only warnings and worse through. The line is
 * built only when debug output is on, and nothing thrown on the way leaves the function.
 */
#include "platform/files_log.h"

#include "platform/path_bytes.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFiles, "tallowick.files", QtWarningMsg)

namespace {

// "Operation not supported, EOPNOTSUPP"; the number where the system has no name for it.
// Nothing for 0.
[[nodiscard]] QString errorText(int err)
{
    if (err == 0)
        return {};
    const char* const description = ::strerrordesc_np(err);
    const char* const name = ::strerrorname_np(err);
    if (!description || !name)
        return QStringLiteral("errno %1").arg(err);
    return QStringLiteral("%1, %2").arg(QString::fromUtf8(description), QLatin1String(name));
}

}  // namespace

namespace FilesLog {

void fallback(const char* what, int fd, int err) noexcept
{
    // The logging and readlink() may change errno, which a caller may still need afterwards.
    const int saved = errno;
    try {
        if (lcFiles().isDebugEnabled()) {
            std::array<char, 64> link {};
            std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", fd);
            QByteArray path(4096, Qt::Uninitialized);
            const ssize_t length =
                ::readlink(link.data(), path.data(), static_cast<size_t>(path.size()));
            path.truncate(length > 0 ? length : 0);
            qCDebug(lcFiles).noquote().nospace()
                << (path.isEmpty() ? QStringLiteral("a folder") : PathBytes::decode(path)) << ": "
                << QLatin1String(what)
                << (err == 0 ? QString() : QStringLiteral(" (%1)").arg(errorText(err)));
        }
    } catch (...) {
        // A line that cannot be made is left out.
    }
    errno = saved;
}

}  // namespace FilesLog
