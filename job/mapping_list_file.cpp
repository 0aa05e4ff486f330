#include "job/mapping_list_file.h"

#include "job/plan_list.h"
#include "platform/narrow_text.h"
#include "platform/sys_error.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kSeparator = QStringLiteral(" -> ");
const QString kLineEnd = QStringLiteral("\r\n");

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now and reports a failure of the close itself (a late write error).
    void close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            throw SysError::fromErrno(errno);
    }

private:
    int m_fd;
};
}  // namespace

QString MappingListFile::text(const PlanList& bat1, const PlanList& bat2)
{
    QString out;
    const int rows = bat1.count();
    const int destinations = bat2.count();
    for (int i = 0; i < rows; ++i) {
        out += bat1.row(i);
        out += kSeparator;
        if (i < destinations)
            out += bat2.row(i);
        out += kLineEnd;
    }
    return out;
}

void MappingListFile::write(const QString& path, const QString& text)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        throw SysError(ErrorNumber::BadFileName);
    const QByteArray bytes = NarrowText::encode(text);
    const QByteArray name = QFile::encodeName(path);

    Descriptor fd(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        throw SysError::fromErrno(errno);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw SysError::fromErrno(errno);
        }
        if (written == 0)
            throw SysError::fromErrno(ENOSPC);
        data += written;
        left -= written;
    }
    fd.close();
}
