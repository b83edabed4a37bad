#pragma once
// A frame's drawing handed to a pool thread while the main thread waits for it: the cost leaves
// the GUI thread, the bits are those of drawing it here (the work touches no widget and nothing
// else reads what it writes meanwhile). With no pool thread free it runs here.
#include <QSemaphore>
#include <QThreadPool>

namespace velmar::ui::viz {

template <typename Work>
void runOnPoolThreadAndWait(Work&& work) {
    QSemaphore done;
    if (QThreadPool::globalInstance()->tryStart([&] {
            work();
            done.release();
        })) {
        done.acquire();
    } else {
        work();
    }
}

}  // namespace velmar::ui::viz
