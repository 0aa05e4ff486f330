/*
 * Saves a whole file through FileWriter and turns its refusals into SysErrors with a reason the
 * user can read, in Russian. write() passes the bytes and both path lists on; a
 * FileWriter::Refusal that comes back is sorted by its reason, which decides the error number and
 * the text. Reasons with a system error behind them go through SysError::fromErrno, the others get
 * a number chosen here.
 */
#include "platform/posix_save_file.h"

#include "platform/file_writer.h"
#include "platform/path_bytes.h"
#include "platform/sys_error.h"

#include <sys/stat.h>

namespace {

// The message reads as the number's general text, a colon, then the reason. Being noreturn, the
// function ends a case of the switch below without a break.
[[noreturn]] void refuse(int number, const QString& why)
{
    throw SysError(number, SysError::describe(number) + QStringLiteral(": ") + why);
}

// What a chosen name that is not a regular file is, in the words of the refusal.
QString refusalOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("это каталог, а не файл");
    if (S_ISFIFO(mode))
        return QStringLiteral("это канал (FIFO), а не обычный файл");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("это устройство, а не обычный файл");
    if (S_ISSOCK(mode))
        return QStringLiteral("это сокет, а не обычный файл");
    return QStringLiteral("это не обычный файл");
}

QString shown(const QByteArray& path)
{
    return PathBytes::decode(path);
}

[[noreturn]] void rethrow(const FileWriter::Refusal& refusal)
{
    using Why = FileWriter::Refusal::Why;
    // Starts with a semicolon because it closes a clause begun before it. NotRestored goes without
    // it, since there the old content could not be put back.
    const QString nothing = QStringLiteral("; в него ничего не записано.");
    switch (refusal.why) {
    case Why::Failed:
        throw SysError::fromErrno(refusal.error);
    case Why::NotRegular:
        refuse(ErrorNumber::PathFileAccessError, refusalOf(refusal.mode) + nothing);
    case Why::OthersLink:
        refuse(ErrorNumber::PermissionDenied,
               QStringLiteral("это ссылка другого пользователя в общем каталоге (с битом "
                              "sticky, открытом на запись всем); по ней ничего не записано."));
    case Why::OthersFile:
        refuse(ErrorNumber::PermissionDenied,
               QStringLiteral("это файл другого пользователя в общем каталоге (с битом "
                              "sticky, открытом на запись всем): он мог бы изменить его "
                              "после сохранения") +
                   nothing);
    case Why::AmongCopies:
        refuse(ErrorNumber::PermissionDenied,
               QStringLiteral("файл лежит в каталоге копий. Список соответствия нельзя "
                              "сохранять среди копий: любой, кто получит этот каталог, сможет "
                              "узнать, из какого файла сделана каждая копия. Выберите другой "
                              "каталог; ничего не записано."));
    // refusal.path is the copy that holds the earlier content, not the file being saved; the user
    // needs its name to move or delete it.
    case Why::BackupLeft:
        refuse(ErrorNumber::PathFileAccessError,
               QStringLiteral("прежнее сохранение этого файла было прервано, и его прежнее "
                              "содержимое хранится в «%1». Перенесите или удалите эту копию и "
                              "сохраните снова")
                       .arg(shown(refusal.path)) +
                   nothing);
    case Why::Unreadable:
        refuse(ErrorNumber::PermissionDenied,
               QStringLiteral("файл нужно записать на месте, а его прежнее содержимое нельзя "
                              "прочитать, чтобы сохранить его копию") +
                   nothing);
    // Number and wording come from errno, but the text must also say where the old content is
    // kept, or the user could not find it again.
    case Why::NotRestored:
        throw SysError(SysError::fromErrno(refusal.error).number(),
                       SysError::fromErrno(refusal.error).description() +
                           QStringLiteral(". Прежнее содержимое файла не удалось вернуть; оно "
                                          "сохранено в «%1».")
                               .arg(shown(refusal.path)));
    case Why::Exists:
        throw SysError(ErrorNumber::FileAlreadyExists);
    }
    // Reached only for a value outside the cases above; a noreturn function must not run off its
    // end.
    throw SysError::fromErrno(refusal.error);
}

}  // namespace

std::optional<qsizetype> PosixSaveFile::write(const QByteArray& path, const QByteArray& bytes,
                                              const QList<QByteArray>& keep,
                                              const QList<QByteArray>& notInside)
{
    FileWriter::Options options;
    options.keep = keep;
    options.notInside = notInside;
    try {
        return FileWriter::write(path, bytes, options);
    } catch (const FileWriter::Refusal& refusal) {
        // rethrow does not return, so no value is owed after the catch. Exceptions of other types
        // pass through unchanged.
        rethrow(refusal);
    }
}
