#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

// The command line of tallowick-key: check, unblind and list, their options, messages and exit
// statuses (0 all good, 1 rows failed, 2 input that cannot be used).
namespace KeyProgram {

constexpr int ExitOk = 0;
constexpr int ExitRowsFailed = 1;
constexpr int ExitBadInput = 2;

struct Streams {
    std::function<void(QByteArrayView)> out;  // standard output: bytes as they are
    std::function<void(QByteArrayView)> err;  // standard error
    // The progress line of a long check, on standard error (a terminal only).
    bool progress = false;
};

// Runs the command line `args` (without the program's name), each argument as its bytes.
int run(const QList<QByteArray>& args, const Streams& streams);

QString helpText();

}  // namespace KeyProgram
