#include "controls/InterfaceWait.h"

#include <QApplication>
#include <QEventLoop>
#include <atomic>

#include "platform/WorkerThread.h"

namespace quor {

void RunWhileInterfaceWaits(const std::function<void()>& step) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    std::atomic<bool> done{false};
    WorkerThread thread;
    thread.Start([&](const Cancellation&) {
        step();
        done.store(true);
        // Queued: it reaches the loop once it runs. Should the step end before the loop starts,
        // the loop is not entered and the call is dropped with it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done.load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread.Join();
    QApplication::restoreOverrideCursor();
}

}  // namespace quor
