#pragma once

#include "key/key_program.h"

#include <QByteArray>
#include <QList>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// What one run of the command line printed, and its exit status.
struct KeyRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

inline KeyRun runKey(const QList<QByteArray>& args)
{
    KeyRun run;
    KeyProgram::Streams streams;
    streams.out = [&run](QByteArrayView bytes) { run.out += bytes; };
    streams.err = [&run](QByteArrayView bytes) { run.err += bytes; };
    run.status = KeyProgram::run(args, streams);
    return run;
}

// Starts `args` (the program first, looked up in PATH) in the C.UTF-8 locale, its descriptors
// set up by `actions`: the child's process id, or -1. Through posix_spawn, which the thread
// sanitizer allows in a process that has had threads.
inline pid_t spawnInCLocale(QList<QByteArray> args, const posix_spawn_file_actions_t& actions)
{
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    QList<QByteArray> env {"LC_ALL=C.UTF-8"};
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("LC_ALL=") && !entry.startsWith("LANGUAGE="))
            env.append(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return child;
}

// Waits for `child` to end: its exit status, -1 when it was not started or did not exit.
inline int exitStatusOf(pid_t child)
{
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Copies the file `from` to the new file `to` (both paths as bytes); false on any failure.
inline bool copyBytes(const QByteArray& from, const QByteArray& to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) > 0;)
        ok = ::write(out, buffer, static_cast<size_t>(n)) == n;
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    return ok;
}

// The fields of a CSV table (RFC 4180), to read back what the program wrote.
inline QList<QList<QByteArray>> readCsv(const QByteArray& t, char delimiter = ',')
{
    QList<QList<QByteArray>> rows;
    QList<QByteArray> row;
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (quoted) {
            if (c == '"' && i + 1 < t.size() && t[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == delimiter) {
            row.append(field);
            field.clear();
        } else if (c == '\n' || (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}
