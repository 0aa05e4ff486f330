#include "desktop/qt_event_pump.h"

#include <QCoreApplication>

void QtEventPump::processPending()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
