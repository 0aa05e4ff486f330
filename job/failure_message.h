#pragma once

#include <QString>

#include <exception>

class MessageBoxes;

// The reason of a failure as the user reads it: a SysError's description, else the
// exception's own text.
QString failureReason(const std::exception& e);

// A failure in a stop box: what failed (a path; may be empty), a blank line, the reason.
void showFailure(MessageBoxes& messages, const QString& what, const QString& reason);
