#include "desktop/print/print_server.h"

#include <QElapsedTimer>

#include <cups/cups.h>

namespace PrintServer {

namespace {

// Past the time limit: give up the request.
int giveUp(http_t* /*unused*/, void* /*unused*/)
{
    return 0;
}

}  // namespace

Reach probe(int timeoutMs, QString* why)
{
    const QString server = QString::fromLocal8Bit(cupsServer());
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                timeoutMs, nullptr);
    if (!http) {
        if (why)
            *why = QStringLiteral("нет сервера печати %1").arg(server);
        return Reach::Absent;
    }
    httpSetTimeout(http, timeoutMs / 1000.0, giveUp, nullptr);
    QElapsedTimer clock;
    clock.start();
    ipp_t* answer = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    httpClose(http);
    // Any answer counts, a refusal too (no default printer, not allowed): only a request
    // given up at the time limit means a server that says nothing.
    if (answer || clock.elapsed() < timeoutMs) {
        ippDelete(answer);
        return Reach::Answers;
    }
    if (why)
        *why = QStringLiteral("сервер печати %1 не ответил за %2 с")
                   .arg(server, QString::number(timeoutMs / 1000.0));
    return Reach::Silent;
}

}  // namespace PrintServer
