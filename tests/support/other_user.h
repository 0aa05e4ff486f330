#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Another user of this machine, made for a test (as root) and removed after it; `skipped`
// says why there is none (not root, no useradd). run() runs a shell command as that user.
// Programs are started with posix_spawn, which the thread sanitizer allows in a process with
// threads.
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
        if (!execute({QStringLiteral("useradd"), QStringLiteral("--system"),
                      QStringLiteral("--no-create-home"), QStringLiteral("--user-group"),
                      QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), m_name})) {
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
            execute({QStringLiteral("userdel"), m_name});
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool ready() const { return skipped.isEmpty(); }

    // Runs `command` with sh as this user, with no groups of root's; true when it succeeded.
    bool run(const QString& command) const
    {
        return execute({QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid),
                        QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"),
                        QStringLiteral("sh"), QStringLiteral("-c"), command});
    }

    // Runs the program args[0] (found on PATH) with its arguments; true when it exits with 0.
    static bool execute(const QStringList& args)
    {
        std::vector<QByteArray> bytes;
        for (const QString& arg : args)
            bytes.push_back(arg.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& arg : bytes)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t child = -1;
        if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0;
    }

    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray skipped;

private:
    QString m_name;
    bool m_made = false;
};
