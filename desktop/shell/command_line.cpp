/*
 * Splits a command line with Qt's quoting rules and launches its first part as a detached program,
 * with the rest as arguments.
 */
#include "desktop/shell/command_line.h"

#include "platform/sys_error.h"

#include <QProcess>
#include <QStringList>

namespace CommandLine {

QString program(const QString& commandLine)
{
    const QStringList parts = QProcess::splitCommand(commandLine);
    return parts.isEmpty() ? QString() : parts.first();
}

void start(const QString& commandLine, const QString& workingFolder)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        throw SysError(ErrorNumber::CannotStart,
                       SysError::describe(ErrorNumber::CannotStart) +
                           QStringLiteral(": пустая командная строка"));
    // Leaves only the arguments in the list: tool "a b" starts tool with the single argument a b.
    const QString program = arguments.takeFirst();
    // Reports only whether the start worked; the program's later exit code is not seen.
    if (!QProcess::startDetached(program, arguments, workingFolder))
        throw SysError(ErrorNumber::CannotStart,
                       SysError::describe(ErrorNumber::CannotStart) + QStringLiteral(" (") +
                           program + QLatin1Char(')'));
}

}  // namespace CommandLine
