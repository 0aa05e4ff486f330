#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

// Another user of this machine, made for a test (as root) and removed after it; `skipped`
// says why there is none (not root, no useradd). run() runs a shell command as that user.
class OtherUser {
public:
    OtherUser()
    {
        if (::geteuid() != 0) {
            skipped = "making another user needs root";
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("useradd")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
            skipped = "useradd or setpriv is not installed";
            return;
        }
        m_name = QStringLiteral("tlw%1").arg(QCoreApplication::applicationPid());
        if (QProcess::execute(QStringLiteral("useradd"),
                              {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                               QStringLiteral("--user-group"), QStringLiteral("--shell"),
                               QStringLiteral("/usr/sbin/nologin"), m_name}) != 0) {
            skipped = "useradd failed";
            return;
        }
        m_made = true;
        const passwd* entry = ::getpwnam(m_name.toUtf8().constData());
        if (!entry) {
            skipped = "the new user cannot be found";
            return;
        }
        uid = entry->pw_uid;
        gid = entry->pw_gid;
    }
    ~OtherUser()
    {
        if (m_made)
            QProcess::execute(QStringLiteral("userdel"), {m_name});
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool ready() const { return skipped.isEmpty(); }

    // Runs `command` with sh as this user, with no groups of root's; true when it succeeded.
    bool run(const QString& command) const
    {
        return QProcess::execute(QStringLiteral("setpriv"),
                                 {QStringLiteral("--reuid=%1").arg(uid),
                                  QStringLiteral("--regid=%1").arg(gid),
                                  QStringLiteral("--clear-groups"), QStringLiteral("sh"),
                                  QStringLiteral("-c"), command}) == 0;
    }

    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray skipped;

private:
    QString m_name;
    bool m_made = false;
};
