/*
 * Pairs the program's error numbers with Russian texts and translates errno values into those
 * numbers. describe() looks a text up in one constant table, both for the constructor that takes
 * only a number and for fromErrno(), which adds the system's own wording in brackets.
 */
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
    {ErrorNumber::InvalidArgument, "Недопустимый вызов процедуры или аргумент"},
    {ErrorNumber::Overflow, "Переполнение"},
    {ErrorNumber::OutOfMemory, "Недостаточно памяти"},
    {ErrorNumber::SubscriptOutOfRange, "Индекс вне допустимого диапазона"},
    {ErrorNumber::BadFileName, "Недопустимое имя файла"},
    {ErrorNumber::FileNotFound, "Файл не найден"},
    {ErrorNumber::DeviceIoError, "Ошибка ввода-вывода на устройстве"},
    {ErrorNumber::FileAlreadyExists, "Файл уже существует"},
    {ErrorNumber::DiskFull, "Диск заполнен"},
    {ErrorNumber::DeviceUnavailable, "Устройство недоступно"},
    {ErrorNumber::PermissionDenied, "Доступ запрещён"},
    {ErrorNumber::PathFileAccessError, "Ошибка доступа к пути или файлу"},
    {ErrorNumber::PathNotFound, "Путь не найден"},
    {ErrorNumber::PrinterError, "Ошибка принтера"},
    {ErrorNumber::PrinterInfo,
     "Не удалось получить от системы сведения о принтере. Проверьте, правильно ли "
     "настроен принтер."},
    {ErrorNumber::CancelError, "Действие отменено пользователем"},
    {ErrorNumber::CannotStart, "Не удаётся запустить программу"},
    {ErrorNumber::NotInCodeSet, "Символа нет в кодировке системы"},
};
}  // namespace

SysError::SysError(int number) : SysError(number, describe(number)) {}

// Members are initialised in the order they are declared, so m_description must stand before
// m_what, which is built from it; the parameter has been moved from by then.
SysError::SysError(int number, QString description)
    : m_number(number),
      m_description(std::move(description)),
      m_what(QByteArray::number(number) + ": " + m_description.toUtf8())
{}

// A number without a row gives a null string, so an error built from that number alone has an
// empty description.
QString SysError::describe(int number)
{
    for (const Row& row : kTable)
        if (row.number == number)
            return QString::fromUtf8(row.text);
    return {};
}

SysError SysError::fromErrno(int err)
{
    int number;
    switch (err) {
    case EEXIST:
        number = ErrorNumber::FileAlreadyExists;
        break;
    // A missing file ends here as PathNotFound too; this function never gives FileNotFound.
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
    // A spent quota and a file past the size limit count as a full disk: in each case no more can
    // be written.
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
    // The system's own wording tells the user more than the generic text. The copy threads
    // come here too: strerror_r, not strerror's shared buffer.
    char buffer[256];
    // The GNU form returns the text, which need not lie in buffer, so the returned pointer is what
    // gets read. For ENOENT in an English locale the description ends in (No such file or
    // directory).
    const char* wording = ::strerror_r(err, buffer, sizeof buffer);
    return {number,
            describe(number) + QStringLiteral(" (") + QString::fromLocal8Bit(wording) +
                QLatin1Char(')')};
}
