#pragma once
// One turn of the event loop for a test that waits on another thread or process.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace velmar::test {

// Handles the pending events or, when there are none, waits for the first to arrive, at most a
// millisecond away. A loop that polls for another thread's or a child's progress around it
// takes no processor while it waits: processEvents() alone returns at once when nothing is
// pending, and such a loop kept a whole core busy for as long as it waited.
inline void processEventsOrWait() {
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(1);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace velmar::test
