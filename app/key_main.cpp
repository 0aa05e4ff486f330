// tallowick-key: checks the copies of a saved key, unblinds a results table, lists a key.
#include "key/key_program.h"
#include "platform/write_all.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv)
{
    // A closed pipe shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);  // also takes the locale from the environment
    QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("tallowick-key"), QStringLiteral("_"),
                        QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&translator);

    QList<QByteArray> args;
    for (int i = 1; i < argc; ++i)
        args.append(QByteArray(argv[i]));
    bool outputFailed = false;
    KeyProgram::Streams streams;
    streams.out = [&outputFailed](QByteArrayView bytes) {
        outputFailed = !writeAll(STDOUT_FILENO, bytes) || outputFailed;
    };
    streams.err = [](QByteArrayView bytes) { writeAll(STDERR_FILENO, bytes); };
    streams.progress = ::isatty(STDERR_FILENO) == 1;
    const int status = KeyProgram::run(args, streams);
    if (outputFailed) {
        streams.err("tallowick-key: cannot write to standard output\n");
        return KeyProgram::ExitBadInput;
    }
    return status;
}
