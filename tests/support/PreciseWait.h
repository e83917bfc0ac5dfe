#pragma once

#include <QDeadlineTimer>
#include <QTest>

// Runs the event loop until done() holds or ms have passed, looking every millisecond; returns
// done(). For waits whose length is measured, or while a stall probe watches the event loop:
// QTest::qWaitFor and QTest::qWait sleep up to 10 ms between looks at the events, which would
// add as much to a measured time, and which the probe would count as the window thread held.
template <typename Done> bool waitPrecisely(Done done, int ms)
{
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(1);
    return done();
}
