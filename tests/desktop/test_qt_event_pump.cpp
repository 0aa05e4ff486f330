#include "desktop/qt_event_pump.h"

#include <QTest>
#include <QThread>

namespace {

// Counts the posted events that reach it.
class Counter : public QObject {
public:
    int events = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            ++events;
        return QObject::event(e);
    }
};

}  // namespace

class TestQtEventPump : public QObject {
    Q_OBJECT

private slots:
    // The first call handles what is pending; once the interval has passed, the next call
    // handles what came meanwhile.
    void processesPendingEvents()
    {
        Counter counter;
        QtEventPump pump;

        QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
        pump.processPending();
        QCOMPARE(counter.events, 1);

        QThread::usleep(2 * QtEventPump::IntervalNs / 1000);
        QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
        pump.processPending();
        QCOMPARE(counter.events, 2);
    }
};

QTEST_GUILESS_MAIN(TestQtEventPump)
#include "test_qt_event_pump.moc"
