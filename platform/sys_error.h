#pragma once

#include <QString>

#include <exception>

// Error numbers used across the program. One table; texts live in sys_error.cpp.
namespace ErrorNumber {
constexpr int InvalidArgument = 5;
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int SubscriptOutOfRange = 9;
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int DeviceIoError = 57;
constexpr int FileAlreadyExists = 58;
constexpr int DiskFull = 61;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccessError = 75;
constexpr int PathNotFound = 76;
// A printer setting that cannot be made.
constexpr int PrinterError = 482;
// The current printer cannot be read (none installed among the causes).
constexpr int PrinterInfo = 484;
// A dialog cancelled while the caller asked for cancels to be reported.
// No other failure uses this number.
constexpr int CancelError = 20001;
// A program or command line that cannot be started.
constexpr int CannotStart = 20002;
// A text that the locale's code set cannot hold, where nothing may be replaced.
constexpr int NotInCodeSet = 20003;
}  // namespace ErrorNumber

// A failure with its number and description; raised by the platform layer and the
// wrapper, trapped by each command handler according to its own policy.
class SysError : public std::exception {
public:
    explicit SysError(int number);  // standard description
    SysError(int number, QString description);

    [[nodiscard]] int number() const noexcept { return m_number; }
    [[nodiscard]] const QString& description() const noexcept { return m_description; }
    [[nodiscard]] const char* what() const noexcept override { return m_what.constData(); }

    // Standard description of a number; empty for numbers not in the table.
    static QString describe(int number);
    // Maps a POSIX errno to our number (used by the file system).
    static SysError fromErrno(int err);

private:
    int m_number;
    QString m_description;
    QByteArray m_what;
};
