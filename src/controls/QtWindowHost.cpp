/*
 * Implements the window host of a Qt window by moving every timer, post and box onto the thread
 * the host object belongs to. Calls from other threads are queued with invokeMethod. A box asked
 * for by a worker is wrapped in a shared PendingBox that the worker waits on through a condition
 * variable. mutex_ guards the answerer, the record of boxes, the waiting list and shutDown_.
 * Shutdown sets that flag, gives Cancel to every waiter, and makes later ticks, posts and queued
 * boxes return without effect. Every box passes through ShowBox, which records the request with
 * its answer.
 */
#include "controls/QtWindowHost.h"

#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <condition_variable>

#include "controls/DisplayText.h"
#include "platform/Clock.h"

namespace quor {
namespace {

// Guards the answerer shared by every host; ShowBox reads it under this lock only when the host
// has none of its own.
std::mutex g_defaultMutex;
QtWindowHost::Answerer g_defaultAnswerer;

// BoxIcon::None falls out of the switch to NoIcon.
QMessageBox::Icon IconOf(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Stop:
            return QMessageBox::Critical;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::Exclamation:
            return QMessageBox::Warning;
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// BoxButtons::Ok falls out of the switch to a single Ok button.
QMessageBox::StandardButtons ButtonsOf(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case BoxButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case BoxButtons::Ok:
            break;
    }
    return QMessageBox::Ok;
}

}  // namespace

// Shared by the waiting worker and the queued call through a shared_ptr, so it lives until
// whichever side finishes last. done is set only once, under mutex: the first writer's answer
// stands, whether that is Shutdown's Cancel or the answer the box got.
struct QtWindowHost::PendingBox {
    BoxRequest box;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    BoxAnswer answer = BoxAnswer::Ok;
};

QtWindowHost::QtWindowHost(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

QtWindowHost::~QtWindowHost() { Shutdown(); }

void QtWindowHost::SetAnswerer(Answerer answerer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerer_ = std::move(answerer);
}

void QtWindowHost::SetDefaultAnswerer(Answerer answerer) {
    std::lock_guard<std::mutex> lock(g_defaultMutex);
    g_defaultAnswerer = std::move(answerer);
}

// The flag is set and the waiting list taken under one lock, so MessageBox cannot register a new
// waiter once this runs. Waiters are then released outside mutex_. Timers are stopped only from
// the interface thread; from any other thread they keep running, but their ticks return at once
// because of the flag.
void QtWindowHost::Shutdown() {
    std::vector<std::shared_ptr<PendingBox>> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shutDown_ = true;
        waiting.swap(waiting_);
    }
    for (auto& request : waiting) {
        std::lock_guard<std::mutex> lock(request->mutex);
        if (!request->done) {
            request->done = true;
            request->answer = BoxAnswer::Cancel;
        }
        request->cv.notify_all();
    }
    if (OnInterfaceThread()) {
        for (auto& [id, timer] : timers_) timer->stop();
    }
}

// thread() is the thread this QObject belongs to, which is the one that created the host unless it
// was moved.
bool QtWindowHost::OnInterfaceThread() const { return QThread::currentThread() == thread(); }

void QtWindowHost::SetTimer(WindowTimer id, int64_t periodMs) {
    if (OnInterfaceThread()) {
        DoSetTimer(id, periodMs);
        return;
    }
    // The queued call runs later on the host's thread and this returns at once, so a timer set
    // from a worker is not yet running on return.
    QMetaObject::invokeMethod(
        this, [this, id, periodMs] { DoSetTimer(id, periodMs); }, Qt::QueuedConnection);
}

void QtWindowHost::KillTimer(WindowTimer id) {
    if (OnInterfaceThread()) {
        DoKillTimer(id);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, id] { DoKillTimer(id); }, Qt::QueuedConnection);
}

// A set queued before Shutdown but delivered after it must not start a timer again.
void QtWindowHost::DoSetTimer(WindowTimer id, int64_t periodMs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutDown_) return;
    }
    // operator[] inserts a null pointer for a new id, so each id gets one QTimer, created once and
    // owned by the host as its Qt child.
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        // Scaled periods are short (a second at 0.01 is 10 ms): keep them exact.
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (shutDown_) return;
            }
            if (timerHandler_) timerHandler_(id);
        });
    }
    // Setting a running timer again restarts it with the new period.
    timer->start(static_cast<int>(Clock::Real(periodMs).count()));
}

void QtWindowHost::DoKillTimer(WindowTimer id) {
    auto it = timers_.find(id);
    // The QTimer is kept: a handler may kill its own timer while its tick is being delivered.
    if (it != timers_.end()) it->second->stop();
}

// timers_ is not locked, so this is only sound on the interface thread.
bool QtWindowHost::TimerActive(WindowTimer id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

void QtWindowHost::Post(std::function<void()> event) {
    if (!event) return;
    // The host is the queued call's context: a post still queued when the host is destroyed is
    // dropped by Qt, and one delivered after Shutdown() is dropped here.
    QMetaObject::invokeMethod(
        this,
        [this, event = std::move(event)] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (shutDown_) return;
            }
            event();
        },
        Qt::QueuedConnection);
}

// On the interface thread the box is shown directly; exec() runs a nested event loop until it is
// answered.
BoxAnswer QtWindowHost::MessageBox(const BoxRequest& box) {
    if (OnInterfaceThread()) return ShowBox(box);

    auto request = std::make_shared<PendingBox>();
    request->box = box;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // After Shutdown nothing is queued: the worker gets the dismiss answer at once.
        if (shutDown_) return DismissAnswer(box.buttons);
        // Registered before the call is queued, so that a Shutdown arriving in between still
        // releases this worker.
        waiting_.push_back(request);
    }
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            {
                std::lock_guard<std::mutex> lock(request->mutex);
                if (request->done) return;  // released by Shutdown()
            }
            // Shown without request->mutex held, because exec() can take long. If Shutdown marks
            // the request done meanwhile, its Cancel stays the worker's answer.
            const BoxAnswer answer = ShowBox(request->box);
            std::lock_guard<std::mutex> lock(request->mutex);
            if (!request->done) {
                request->done = true;
                request->answer = answer;
            }
            request->cv.notify_all();
        },
        Qt::QueuedConnection);

    BoxAnswer answer;
    {
        std::unique_lock<std::mutex> lock(request->mutex);
        // The predicate covers a notify that comes before the wait begins, as well as spurious
        // wake-ups.
        request->cv.wait(lock, [&] { return request->done; });
        answer = request->answer;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // After Shutdown has swapped waiting_ out, this finds nothing to erase.
    std::erase(waiting_, request);
    return answer;
}

// The answerer is copied under the lock and then called with mutex_ released. exec() runs a nested
// event loop, and posts and ticks delivered there take mutex_, which is not recursive.
BoxAnswer QtWindowHost::ShowBox(const BoxRequest& request) {
    Answerer answerer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answerer = answerer_;
    }
    if (!answerer) {
        std::lock_guard<std::mutex> lock(g_defaultMutex);
        answerer = g_defaultAnswerer;
    }

    BoxAnswer answer = BoxAnswer::Ok;
    if (answerer) {
        answer = answerer(request);
    } else {
        QMessageBox box(IconOf(request.icon), DisplayText(request.caption),
                        DisplayText(request.text), ButtonsOf(request.buttons), window_);
        switch (box.exec()) {
            case QMessageBox::Ok:
                answer = BoxAnswer::Ok;
                break;
            case QMessageBox::Cancel:
                answer = BoxAnswer::Cancel;
                break;
            case QMessageBox::Yes:
                answer = BoxAnswer::Yes;
                break;
            case QMessageBox::No:
                answer = BoxAnswer::No;
                break;
            // A box closed without any of its buttons being pressed, such as by Escape or its
            // close button, gets the dismiss answer for its button set.
            default:
                answer = DismissAnswer(request.buttons);
                break;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Answers given by an answerer are recorded just as shown ones are.
    boxes_.push_back(Box{request, answer});
    return answer;
}

std::vector<QtWindowHost::Box> QtWindowHost::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

void QtWindowHost::ClearBoxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
}

}  // namespace quor
