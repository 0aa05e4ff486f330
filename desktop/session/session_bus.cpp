/*
 * Checks on plain non-blocking sockets whether a message bus answers in time, before any blocking
 * QtDBus call is made to it. reach() walks the address list, connects, does the first
 * authentication exchange and can hand the open socket to a follow-up step. accessibilityProbe()
 * uses that step to speak a little of the bus protocol itself through Wire. Connection::call()
 * goes through join(), which probes, connects and remembers the outcome, and then asks the bus
 * about the service before calling it. The steps of a probe share one time limit, so a later step
 * gets what the earlier ones left.
 */
#include "desktop/session/session_bus.h"

#include "platform/eintr.h"
#include "platform/file_descriptor.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <utility>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include <atomic>

namespace SessionBus {

namespace {

// Never negative, because poll() takes a negative time as "wait for ever". With a limit of 3000
// and 3200 ms gone the difference is -200 and the result 0, which makes poll() look once and
// return.
int msLeft(const QElapsedTimer& clock, int timeoutMs)
{
    const qint64 left = timeoutMs - clock.elapsed();
    return left > 0 ? int(left) : 0;
}

// One entry of an address list: "transport:key=value,key=value", values %-escaped.
struct Entry {
    QByteArray transport;
    QList<std::pair<QByteArray, QByteArray>> keys;
    // The first entry with that key wins. A missing key and an empty value look the same to the
    // caller: both give an empty array.
    QByteArray value(const char* key) const
    {
        for (const auto& [k, v] : keys)
            if (k == key)
                return v;
        return {};
    }
};

// "unix:path=/tmp/a%2cb,guid=12" gives transport "unix" with path "/tmp/a,b" and guid "12". Values
// are unescaped only after the splitting, so an escaped separator stays inside its value.
QList<Entry> parse(const QByteArray& address)
{
    QList<Entry> entries;
    for (const QByteArray& part : address.split(';')) {
        const qsizetype colon = part.indexOf(':');
        // Skips empty parts, as after a trailing ';', and parts without a transport name.
        if (colon <= 0)
            continue;
        Entry entry;
        entry.transport = part.left(colon);
        for (const QByteArray& pair : part.mid(colon + 1).split(',')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0)
                entry.keys.append(
                    {pair.left(eq), QByteArray::fromPercentEncoding(pair.mid(eq + 1))});
        }
        entries.append(entry);
    }
    return entries;
}

// Kept apart because reach() goes on to the next entry after Refused but gives up after TimedOut.
enum class Connected { Yes, Refused, TimedOut };

// Connects a non-blocking socket within the time left.
Connected connectWithin(int fd, const sockaddr* address, socklen_t size, int ms)
{
    if (::connect(fd, address, size) == 0)
        return Connected::Yes;
    // With these errors the connection may still be under way. An interrupted connect() goes on in
    // the background, so it is waited for below and not called again.
    if (errno != EINPROGRESS && errno != EAGAIN && errno != EINTR)
        return Connected::Refused;
    pollfd p {fd, POLLOUT, 0};
    // A failing poll() counts as a time-out too.
    if (retryEintr([&] { return ::poll(&p, 1, ms); }) <= 0)
        return Connected::TimedOut;
    // A socket becomes writable when the connection fails as well as when it succeeds; only
    // SO_ERROR tells which it was.
    int error = 0;
    socklen_t length = sizeof(error);
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == 0 ? Connected::Yes : Connected::Refused;
}

// More says only that bytes were added, not that a line or message is complete; callers loop until
// they have what they need.
enum class Received { More, TimedOut, Closed };

// Waits for input on `fd` until `timeoutMs` have passed on `clock`, then appends what one
// receive brings to `into`.
Received receiveMore(int fd, const QElapsedTimer& clock, int timeoutMs, QByteArray& into)
{
    pollfd p {fd, POLLIN, 0};
    // The time left is worked out anew for each wait, so a peer that sends single bytes slowly
    // can't stretch the limit.
    if (retryEintr([&] { return ::poll(&p, 1, msLeft(clock, timeoutMs)); }) <= 0)
        return Received::TimedOut;
    char buffer[4096];
    const ssize_t n = retryEintr([&] { return ::recv(fd, buffer, sizeof(buffer), 0); });
    // 0 means that the peer closed the connection, a negative value that receiving failed; both
    // end the exchange.
    if (n <= 0)
        return Received::Closed;
    into.append(buffer, n);
    return Received::More;
}

// The first exchange of the authentication: a bus answers it with a line, whatever it says.
bool authenticationAnswered(int fd, int ms, QString* why, QByteArray& line)
{
    QByteArray uid;
    // EXTERNAL wants the user id as the hex codes of its decimal digits: 1000 becomes "31303030".
    for (char c : QByteArray::number(::geteuid()))
        uid += QByteArray::number(uchar(c), 16);
    // The protocol wants one NUL byte ahead of the first command. It needs the explicit
    // QByteArray, since a string literal starting with NUL would count as empty.
    const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
    // program.
    if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size()) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // The line may arrive in pieces. It is left in `line` so that the caller can tell an
    // acceptance from a rejection; both count as an answer here.
    while (!line.contains("\r\n")) {
        const Received received = receiveMore(fd, clock, ms, line);
        if (received == Received::More)
            continue;
        if (why)
            *why = received == Received::TimedOut ? QStringLiteral("no answer within %1 ms").arg(ms)
                                                  : QStringLiteral("the connection was closed");
        return false;
    }
    return true;
}

// The few messages of the bus protocol the accessibility check needs, in this machine's byte
// order: method calls with string arguments out; of what comes back, only the reply serial
// and a return's first word are read.
class Wire {
public:
    // The clock starts here and runs on through all calls and waits, so timeoutMs limits the whole
    // conversation and not a single reply. The socket is borrowed: the caller keeps it open and
    // closes it.
    Wire(int fd, int timeoutMs) : m_fd(fd), m_timeoutMs(timeoutMs) { m_clock.start(); }

    // Sends a method call; returns its serial, 0 on failure.
    quint32 call(const char* destination, const char* path, const char* interface,
                 const char* member, const QList<QByteArray>& strings = {})
    {
        QByteArray fields;
        // Appends one header field: its code, a one-letter type signature (length 1, letter, NUL)
        // and the value. Fields start on multiples of 8. Padding by the size of `fields` alone is
        // right because the array begins at byte 16 of the message, itself a multiple of 8.
        const auto field = [&fields](char code, char type, const QByteArray& value) {
            pad(fields, 8);
            fields += code;
            fields += '\1';
            fields += type;
            fields += '\0';
            // A signature has a one-byte length and needs no alignment; strings and object paths
            // have a 32-bit length on a multiple of 4.
            if (type == 'g') {
                fields += char(value.size());
            } else {
                pad(fields, 4);
                append32(fields, quint32(value.size()));
            }
            fields += value;
            fields += '\0';
        };
        QByteArray body;
        QByteArray signature;
        for (const QByteArray& text : strings) {
            pad(body, 4);
            // The length leaves out the closing NUL: "org.a11y.Bus" takes 4 + 12 + 1 = 17 bytes,
            // and a second string would start at 20.
            append32(body, quint32(text.size()));
            body += text;
            body += '\0';
            signature += 's';
        }
        field(1, 'o', path);
        field(2, 's', interface);
        field(3, 's', member);
        field(6, 's', destination);
        // The signature field describes the body, so a call without arguments such as Hello goes
        // out without it.
        if (!signature.isEmpty())
            field(8, 'g', signature);
        QByteArray message;
        // Tells the receiver the byte order of the numbers, which append32() copies as this
        // machine holds them.
        message += QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 'l' : 'B';
        message += '\1';  // a method call
        message += '\0';  // no flags
        message += '\1';  // protocol version
        append32(message, quint32(body.size()));
        // Counts up before use, so the first serial is 1 and 0 stays free to mean failure.
        append32(message, ++m_serial);
        append32(message, quint32(fields.size()));
        message += fields;
        // The body must start on a multiple of 8; this padding is not counted in the size of the
        // fields.
        pad(message, 8);
        message += body;
        // A partial send counts as failure, since the rest is not sent later.
        return ::send(m_fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) ==
                message.size()
            ? m_serial
            : 0;
    }

    // Waits for the return of `serial`; false when an error or nothing comes in time.
    // *firstWord gets the first 32-bit word of its body.
    bool returned(quint32 serial, quint32* firstWord = nullptr)
    {
        for (;;) {
            // The fixed part of the header is 16 bytes long and holds both sizes needed to find
            // the end of the message.
            while (m_in.size() >= 16) {
                const bool little = m_in[0] == 'l';
                const quint32 bodySize = read32(4, little);
                const quint32 fieldsSize = read32(12, little);
                // Stops at sizes above 64 MiB (2 to the power of 26), so that a senseless size
                // doesn't keep the loop collecting input.
                if (bodySize > (1U << 26) || fieldsSize > (1U << 26))
                    return false;
                // Rounds the fields up to a multiple of 8: with 61 bytes of fields the body starts
                // at 16 + 64 = 80.
                const qsizetype start = 16 + ((qsizetype(fieldsSize) + 7) & ~qsizetype(7));
                // The message is incomplete: its bytes stay in m_in and more are fetched.
                if (m_in.size() < start + qsizetype(bodySize))
                    break;
                const char type = m_in[1];  // 2: a method return, 3: an error
                const bool answer = (type == 2 || type == 3) &&
                    replySerial(16, 16 + qsizetype(fieldsSize), little) == serial;
                // Must be read before the message is removed from m_in. NameHasOwner returns its
                // boolean as such a word, 0 or 1.
                if (answer && firstWord)
                    *firstWord = bodySize >= 4 ? read32(start, little) : 0;
                // Removes exactly one message, so the next one starts at 0 again, which the
                // alignment in replySerial() relies on.
                m_in.remove(0, start + qsizetype(bodySize));
                if (answer)
                    return type == 2;
            }
            if (receiveMore(m_fd, m_clock, m_timeoutMs, m_in) != Received::More)
                return false;
        }
    }

    // After returned() gave false, tells a wait that ran out from an error reply or a closed
    // connection.
    [[nodiscard]] bool timedOut() const { return m_clock.elapsed() >= m_timeoutMs; }

private:
    static void pad(QByteArray& bytes, int to)
    {
        while ((bytes.size() % to) != 0)
            bytes += '\0';
    }
    static void append32(QByteArray& bytes, quint32 value)
    {
        bytes.append(reinterpret_cast<const char*>(&value), 4);
    }
    // Puts the value together byte by byte in the sender's order, whatever this machine's own is.
    // Past the end of the input it gives 0.
    [[nodiscard]] quint32 read32(qsizetype at, bool little) const
    {
        if (at < 0 || at + 4 > m_in.size())
            return 0;
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(uchar(m_in[at + (little ? i : 3 - i)])) << (8 * i);
        return v;
    }
    // The header field REPLY_SERIAL (code 5, a 32-bit word) among the fields in [at, end).
    [[nodiscard]] quint32 replySerial(qsizetype at, qsizetype end, bool little) const
    {
        while (at < end) {
            // Each field starts on a multiple of 8, counted from the start of the message.
            at = (at + 7) & ~qsizetype(7);
            if (at + 4 > end)
                break;
            const char code = m_in[at];
            const int sigSize = uchar(m_in[at + 1]);
            const char sig = m_in[at + 2];
            // Steps over the code, the signature's length, the signature and its NUL: a field at
            // 16 with a one-letter signature has its value at 20.
            at += 2 + sigSize + 1;
            if (sigSize != 1 || at > end)
                break;
            if (sig == 'u' || sig == 'i') {
                at = (at + 3) & ~qsizetype(3);
                if (code == 5)
                    return read32(at, little);
                at += 4;
            } else if (sig == 's' || sig == 'o') {
                at = (at + 3) & ~qsizetype(3);
                // Skips the 32-bit length, the text and its NUL.
                at += 4 + qsizetype(read32(at, little)) + 1;
            } else if (sig == 'g') {
                at += 1 + qsizetype(uchar(m_in[at])) + 1;
            } else {
                // The size of a value of another type is not known here, so the next field can't
                // be found and the search ends.
                break;
            }
        }
        // 0 matches no call, as serials start at 1.
        return 0;
    }

    int m_fd;
    int m_timeoutMs;
    QElapsedTimer m_clock;
    // The serial of the last call.
    quint32 m_serial = 0;
    // Received bytes not yet used up, starting with the beginning of a message.
    QByteArray m_in;
};

// Connects `sock` to a "unix" entry's path or abstract name.
Connected connectUnix(const Entry& entry, FileDescriptor& sock, const QElapsedTimer& clock,
                      int timeoutMs)
{
    QByteArray path = entry.value("path");
    // "path" goes before "abstract"; an entry with neither is refused below, and reach() tries the
    // next.
    const bool abstract = path.isEmpty();
    if (abstract)
        path = entry.value("abstract");
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    const qsizetype offset = abstract ? 1 : 0;  // an abstract name starts with NUL
    // A name that doesn't fit is refused rather than cut, as a cut one would name another socket.
    // The >= keeps room for the closing NUL of a path.
    if (path.isEmpty() || path.size() + offset >= qsizetype(sizeof(a.sun_path)))
        return Connected::Refused;
    std::memcpy(a.sun_path + offset, path.constData(), size_t(path.size()));
    sock.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (sock.get() < 0)
        return Connected::Refused;
    // For a path the closing NUL is counted. For an abstract name the size ends with its last
    // byte, because each further zero would be part of the name.
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(offset) +
                                size_t(path.size()) + (abstract ? 0 : 1));
    return connectWithin(sock.get(), reinterpret_cast<const sockaddr*>(&a), size,
                         msLeft(clock, timeoutMs));
}

// Connects `sock` to the first address of a "tcp" entry that takes the connection.
Connected connectTcp(const Entry& entry, FileDescriptor& sock, const QElapsedTimer& clock,
                     int timeoutMs)
{
    const QByteArray host =
        entry.value("host").isEmpty() ? QByteArray("localhost") : entry.value("host");
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    // The port must be a number; service names are not looked up.
    hints.ai_flags = AI_NUMERICSERV;
    const QByteArray family = entry.value("family");
    hints.ai_family = family == "ipv4" ? AF_INET : family == "ipv6" ? AF_INET6 : AF_UNSPEC;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), entry.value("port").constData(), &hints, &found) != 0)
        return Connected::Refused;
    Connected connected = Connected::Refused;
    // One host name can give several addresses, for instance IPv6 and IPv4 ones for localhost;
    // they share the time left.
    for (addrinfo* at = found; at && connected != Connected::Yes; at = at->ai_next) {
        FileDescriptor attempt(
            ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (attempt.get() < 0)
            continue;
        connected =
            connectWithin(attempt.get(), at->ai_addr, at->ai_addrlen, msLeft(clock, timeoutMs));
        if (connected == Connected::Yes) {
            // Hands the descriptor over to `sock`; without the release below, `attempt` would
            // close it at the end of this round.
            sock.reset(attempt.get());
            attempt.release();
        }
    }
    ::freeaddrinfo(found);
    return connected;
}

using AfterAuthentication = std::function<Reach(int fd, const QByteArray& line, int msLeft)>;

// Tries the entries of `address` in order, as the bus library does; on the first that takes
// the connection: the authentication's first exchange, then `after` when given.
Reach reach(const QString& address, int timeoutMs, QString* why, const AfterAuthentication& after)
{
    QElapsedTimer clock;
    clock.start();
    const QString list = address.isEmpty() ? sessionAddress() : address;
    // Without an address nothing is tried, and *why stays as it was.
    if (list.isEmpty()) {
        // The library may still start a bus of its own for the display (autolaunch).
        return qEnvironmentVariableIsEmpty("DISPLAY") ? Reach::Unreachable : Reach::Unknown;
    }
    for (const Entry& entry : parse(QFile::encodeName(list))) {
        FileDescriptor sock;
        Connected connected = Connected::Refused;
        if (entry.transport == "unix") {
            connected = connectUnix(entry, sock, clock, timeoutMs);
        } else if (entry.transport == "tcp") {
            connected = connectTcp(entry, sock, clock, timeoutMs);
        } else if (entry.transport == "disabled") {
            continue;
        } else {
            // Ends the walk, since the library might succeed with this entry and the result of a
            // later one would then mislead.
            return Reach::Unknown;
        }
        if (connected == Connected::TimedOut) {
            if (why)
                *why = QStringLiteral("the connection was not taken within %1 ms").arg(timeoutMs);
            return Reach::Silent;
        }
        if (connected != Connected::Yes)
            continue;  // the library goes on with the next entry too
        QByteArray line;
        // A connection that closes without an answer line counts as Silent too, with the reason in
        // *why.
        if (!authenticationAnswered(sock.get(), msLeft(clock, timeoutMs), why, line))
            return Reach::Silent;
        // `sock` is closed at the end of this round, so `after` may use the descriptor only during
        // the call.
        return after ? after(sock.get(), line, msLeft(clock, timeoutMs)) : Reach::Answers;
    }
    if (why)
        *why = QStringLiteral("no bus at %1").arg(list);
    return Reach::Unreachable;
}

}  // namespace

QString sessionAddress()
{
    const QByteArray given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty())
        return QString::fromLocal8Bit(given);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    // With "/run/user/1000" in XDG_RUNTIME_DIR the result is "unix:path=/run/user/1000/bus".
    const QString socket = runtime + QStringLiteral("/bus");
    if (!QFileInfo::exists(socket))
        return {};
    return QStringLiteral("unix:path=") + socket;
}

Reach probe(const QString& address, int timeoutMs, QString* why)
{
    // Without a follow-up step, reach() ends with Answers as soon as the authentication line is
    // there.
    return reach(address, timeoutMs, why, {});
}

// After the authentication, asks the bus on the same socket whether the service has an owner, and
// then asks the service itself. Only a wait that runs out gives Silent; an error or a closed
// connection is an answer too, as nobody is kept waiting.
Reach accessibilityProbe(const QString& address, int timeoutMs, QString* why, Reach* busReach)
{
    bool busAnswered = false;
    const Reach service =
        reach(address, timeoutMs, why, [why, &busAnswered](int fd, const QByteArray& line, int ms) {
            busAnswered = true;
            if (!line.startsWith("OK"))
                return Reach::Answers;  // refused: the toolkit gets no further either
            static const char kBegin[] = "BEGIN\r\n";
            // BEGIN ends the authentication; from here on the bus expects binary messages.
            if (::send(fd, kBegin, sizeof(kBegin) - 1, MSG_NOSIGNAL) != ssize_t(sizeof(kBegin) - 1))
                return Reach::Answers;
            Wire wire(fd, ms);
            const char* const bus = "org.freedesktop.DBus";
            const char* const busPath = "/org/freedesktop/DBus";
            // Hello must be the first message on a connection. The second call is sent without
            // waiting for its return, and the returns are then awaited in the same order.
            const quint32 hello = wire.call(bus, busPath, bus, "Hello");
            const quint32 owned = wire.call(bus, busPath, bus, "NameHasOwner", {"org.a11y.Bus"});
            quint32 hasOwner = 0;
            // The checks for 0 come first: returned(0) would take a reply without a readable
            // serial for the awaited one.
            if ((hello == 0U) || (owned == 0U) || !wire.returned(hello) ||
                !wire.returned(owned, &hasOwner)) {
                if (!wire.timedOut())
                    return Reach::Answers;
                if (why)
                    *why = QStringLiteral("the bus gives no answer within %1 ms").arg(ms);
                return Reach::Silent;
            }
            // Stopping here also avoids the call below, for which the bus might start the service.
            if (hasOwner == 0U)
                return Reach::Unreachable;
            // What the toolkit asks first, and waits for.
            const quint32 enabled =
                wire.call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
                          {"org.a11y.Status", "IsEnabled"});
            if ((enabled == 0U) || wire.returned(enabled) || !wire.timedOut())
                return Reach::Answers;
            if (why)
                *why = QStringLiteral("the accessibility service (org.a11y.Bus) gives no answer "
                                      "within %1 ms")
                           .arg(ms);
            return Reach::Silent;
        });
    // Once the follow-up step has run, the bus itself has answered, even if the service, or the
    // bus later on, said nothing. Otherwise both results are the same.
    if (busReach)
        *busReach = busAnswered ? Reach::Answers : service;
    return service;
}

// With timeoutMs 10000 the bus gets 3000 ms and a service 10000; with 1000 both get 1000.
Connection::Connection(QString busAddress, int timeoutMs)
    : m_address(std::move(busAddress)),
      m_timeoutMs(timeoutMs),
      // The toolkit's bus library waits far longer for a bus that says nothing. The bus
      // itself answers at once when it answers at all; only the service may take longer.
      m_busTimeoutMs(std::min(timeoutMs, kAnswerTimeoutMs))
{}

Connection::~Connection()
{
    // The name is set only for a bus given by address. The shared session bus connection belongs
    // to the whole process and stays open.
    if (!m_ownName.isEmpty())
        QDBusConnection::disconnectFromBus(m_ownName);
}

bool Connection::join()
{
    if (m_state != State::NotJoined)
        return m_state == State::Joined;
    // Set in advance, so that each early return below leaves NoBus behind and later calls fail at
    // once without another probe.
    m_state = State::NoBus;
    const Reach reach = probe(m_address, m_busTimeoutMs);
    // Unknown passes on purpose: only the library can try such an address.
    if (reach == Reach::Silent || reach == Reach::Unreachable)
        return false;
    if (!m_address.isEmpty()) {
        // A bus of the caller's own is joined for the calls and left again.
        static std::atomic<int> serial {0};
        // Connection names are shared by the whole process, so a counter keeps two objects from
        // getting the same connection.
        m_ownName = QStringLiteral("tallowick-session-bus-%1").arg(++serial);
        if (!QDBusConnection::connectToBus(m_address, m_ownName).isConnected())
            return false;
    } else if (!QDBusConnection::sessionBus().isConnected()) {
        return false;
    }
    m_state = State::Joined;
    return true;
}

Answer Connection::call(const Call& call, QString* error)
{
    if (!join())
        return Answer::NoBus;
    QDBusConnection bus =
        m_ownName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_ownName);

    // The bus itself: whether the service is there.
    const auto askBus = [this, &bus](const char* method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
        message.setArguments(arguments);
        const QDBusMessage reply = bus.call(message, QDBus::Block, m_busTimeoutMs);
        // Any failure of the bus itself, not only a time-out, marks it as gone for the later calls
        // of this object.
        if (reply.type() != QDBusMessage::ReplyMessage)
            m_state = State::NoBus;
        return reply;
    };
    const QString service = QLatin1String(call.service);
    // Asked first, so that a service that isn't running is not started by accident when
    // `activatable` is false.
    QDBusMessage owned = askBus("NameHasOwner", {service});
    if (owned.type() != QDBusMessage::ReplyMessage)
        return Answer::NoBus;
    bool present = owned.arguments().value(0).toBool();
    if (!present && call.activatable) {
        const QDBusMessage names = askBus("ListActivatableNames", {});
        if (names.type() != QDBusMessage::ReplyMessage)
            return Answer::NoBus;
        // A service that can be started counts as present; the call below then makes the bus start
        // it.
        present = names.arguments().value(0).toStringList().contains(service);
    }
    if (!present)
        return Answer::Absent;

    QDBusMessage message =
        QDBusMessage::createMethodCall(service, QLatin1String(call.path),
                                       QLatin1String(call.interface), QLatin1String(call.method));
    message.setArguments(call.arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Answer::Done;
    // The bus has just confirmed the service, so silence points to the service: the state stays
    // Joined and further calls remain possible.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return Answer::Pending;
    if (error)
        *error = reply.errorMessage();
    return Answer::Refused;
}

Answer call(const QString& busAddress, const Call& call, int timeoutMs, QString* error)
{
    // The temporary object lives until the call has returned; its destructor then leaves a bus
    // given by address.
    return Connection(busAddress, timeoutMs).call(call, error);
}

}  // namespace SessionBus
