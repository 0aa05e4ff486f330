#include "platform/sys_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {
struct Row {
    int number;
    const char* text;
};

constexpr Row kTable[] = {
    {ErrorNumber::InvalidArgument, "Invalid procedure call or argument"},
    {ErrorNumber::Overflow, "Overflow"},
    {ErrorNumber::OutOfMemory, "Out of memory"},
    {ErrorNumber::SubscriptOutOfRange, "Subscript out of range"},
    {ErrorNumber::BadFileName, "Bad file name"},
    {ErrorNumber::FileNotFound, "File not found"},
    {ErrorNumber::DeviceIoError, "Device I/O error"},
    {ErrorNumber::FileAlreadyExists, "File already exists"},
    {ErrorNumber::DiskFull, "Disk full"},
    {ErrorNumber::DeviceUnavailable, "Device unavailable"},
    {ErrorNumber::PermissionDenied, "Permission denied"},
    {ErrorNumber::PathFileAccessError, "Path/File access error"},
    {ErrorNumber::PathNotFound, "Path not found"},
    {ErrorNumber::PrinterError, "Printer error"},
    {ErrorNumber::PrinterInfo,
     "Problem getting printer information from the system. Make sure the printer is set up "
     "correctly."},
    {ErrorNumber::CancelError, "Cancel was selected"},
    {ErrorNumber::CannotStart, "The program cannot be started"},
    {ErrorNumber::NotInCodeSet, "A character is missing from the system code set"},
};
}  // namespace

SysError::SysError(int number) : SysError(number, describe(number)) {}

SysError::SysError(int number, QString description)
    : m_number(number),
      m_description(std::move(description)),
      m_what(QByteArray::number(number) + ": " + m_description.toUtf8())
{}

QString SysError::describe(int number)
{
    for (const Row& row : kTable)
        if (row.number == number)
            return QString::fromLatin1(row.text);
    return {};
}

SysError SysError::fromErrno(int err)
{
    int number;
    switch (err) {
    case EEXIST:
        number = ErrorNumber::FileAlreadyExists;
        break;
    case ENOENT:
    case ENOTDIR:
        number = ErrorNumber::PathNotFound;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        number = ErrorNumber::PermissionDenied;
        break;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        number = ErrorNumber::BadFileName;
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        number = ErrorNumber::DiskFull;
        break;
    case EIO:
        number = ErrorNumber::DeviceIoError;
        break;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        number = ErrorNumber::DeviceUnavailable;
        break;
    case ENOMEM:
        number = ErrorNumber::OutOfMemory;
        break;
    default:
        number = ErrorNumber::PathFileAccessError;
        break;
    }
    // The system's own wording tells the user more than the generic text.
    return SysError(number,
                    describe(number) + QStringLiteral(" (") +
                        QString::fromLocal8Bit(std::strerror(err)) + QLatin1Char(')'));
}
