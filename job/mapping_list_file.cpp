#include "job/mapping_list_file.h"

#include "job/plan_list.h"
#include "platform/file_descriptor.h"
#include "platform/narrow_text.h"
#include "platform/sys_error.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kSeparator = QStringLiteral(" -> ");
const QString kLineEnd = QStringLiteral("\r\n");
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

    FileDescriptor fd(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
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
    if (!fd.close() && errno != EINTR)
        throw SysError::fromErrno(errno);
}
