#pragma once

#include <QString>
#include <QVariantList>

// One method call on the desktop session's message bus, to a service that is running there
// (or, where allowed, that the bus can start).
namespace SessionBus {

struct Call {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
    QVariantList arguments;
    bool activatable = false;  // the bus may start the service for the call
};

enum class Answer {
    Done,  // the service answered the call
    Pending,  // the service is there but gave no answer in time (say, its dialog is open)
    Refused,  // the service answered with an error
    Absent,  // no such service on the bus, or no bus
};

// busAddress: the bus to use; empty for the user's session bus. *error gets the reason of a
// refusal.
Answer call(const QString& busAddress, const Call& call, int timeoutMs, QString* error = nullptr);

}  // namespace SessionBus
