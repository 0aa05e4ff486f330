#pragma once

#include <QString>
#include <QVariantList>

// One method call on the desktop session's message bus, to a service that is running there
// (or, where allowed, that the bus can start). Nothing here waits longer than the time limit
// it is given: a bus that accepts a connection and then says nothing counts as no bus.
namespace SessionBus {

// A few seconds: what a bus or a service may take to answer one call.
inline constexpr int kAnswerTimeoutMs = 3000;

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
    Absent,  // no such service on the bus
    NoBus,  // no bus, or one that gives no answer in time: no other call will fare better
};

// The bus joined once for a series of calls (one request trying its services in turn): on the
// first call it is probed within the time limit, then connected; a bus that gave no answer
// once answers every later call with NoBus at once. busAddress: the bus to use; empty for the
// user's session bus. timeoutMs: what a service may take to answer one call; the bus itself
// gets at most kAnswerTimeoutMs.
class Connection {
public:
    Connection(QString busAddress, int timeoutMs);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // *error gets the reason of a refusal.
    Answer call(const Call& call, QString* error = nullptr);

private:
    bool join();

    QString m_address;
    int m_timeoutMs;
    int m_busTimeoutMs;
    enum class State { NotJoined, Joined, NoBus } m_state = State::NotJoined;
    QString m_ownName;  // the name of a connection of our own, left again at the end
};

// One call on a connection of its own.
Answer call(const QString& busAddress, const Call& call, int timeoutMs, QString* error = nullptr);

// Whether the bus at `address` answers the start of a connection (the authentication's first
// exchange) within timeoutMs. `address` is a D-Bus address list; empty for the user's session
// bus as the D-Bus library would find it. Its entries are tried in order, as the library does.
enum class Reach {
    Answers,  // a bus answered
    Silent,  // a connection was taken and nothing came back in time
    Unreachable,  // nothing to connect to (no address, no such socket, connection refused)
    Unknown,  // a kind of address not tried here (autolaunch, launchd, ...): left to the library
};
Reach probe(const QString& address, int timeoutMs, QString* why = nullptr);

// Whether the accessibility service on the bus at `address` (org.a11y.Bus, which the
// toolkit's accessibility layer asks before the first window opens, and waits long for)
// answers within timeoutMs: Answers; Silent (the bus or the service says nothing);
// Unreachable (no bus, or no such service: the layer then waits for nothing); Unknown as
// probe(). On the same connection, *busReach gets what probe() would say of the bus itself.
Reach accessibilityProbe(const QString& address, int timeoutMs, QString* why = nullptr,
                         Reach* busReach = nullptr);

// The user's session bus as the D-Bus library finds it: DBUS_SESSION_BUS_ADDRESS, else the
// socket "bus" in XDG_RUNTIME_DIR; empty when neither is there.
QString sessionAddress();

}  // namespace SessionBus
