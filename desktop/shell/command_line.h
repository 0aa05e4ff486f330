#pragma once

#include <QString>

// Starting a command line as the user's own program: split into the program and its
// arguments (double quotes group, as in a terminal) and started directly, never through a
// shell, without waiting for it.
namespace CommandLine {
// Throws SysError (ErrorNumber::CannotStart) for an empty line or a program that cannot
// be started. An empty workingFolder keeps the program's current folder.
void start(const QString& commandLine, const QString& workingFolder = {});
// The program part of the line ("" for an empty line).
QString program(const QString& commandLine);
}  // namespace CommandLine
