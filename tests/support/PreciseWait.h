#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until done() holds or ms have passed, looking every millisecond; returns
// done(). For waits whose length is measured, or while a stall probe watches the event loop:
// between looks the thread waits in the event loop itself, woken by a 1 ms timer, and never
// sleeps outside it. (QTest::qWaitFor and QTest::qWait sleep up to 10 ms between looks at the
// events, which would add as much to a measured time, and which a stall probe counts as the
// thread held.) No nested QEventLoop: a quit the program asked for earlier would end it at once.
template <typename Done> bool waitPrecisely(Done done, int ms)
{
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setInterval(1);
    wake.start();
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}
