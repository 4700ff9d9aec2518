/*
 * One thread, started by the constructor, runs Loop: it takes queued tasks first, then fires a due
 * timer, and releases mutex_ around every callback. Every public method takes the same mutex_ and
 * notifies cv_ after a change, which wakes Loop and lets WaitUntil check again. Once Shutdown sets
 * stopping_, Loop exits and Post drops events.
 */
#include "RecordingWindowHost.h"

namespace quor::test {

// thread_ is the last member, so the mutex, queues and maps all exist before Loop touches them.
RecordingWindowHost::RecordingWindowHost() : thread_([this] { Loop(); }) {}

RecordingWindowHost::~RecordingWindowHost() { Shutdown(); }

void RecordingWindowHost::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    // Called from a handler on the host's own thread, it cannot join itself; Loop ends once that
    // handler returns and it sees stopping_.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void RecordingWindowHost::SetTimerHandler(std::function<void(WindowTimer)> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    timerHandler_ = std::move(handler);
}

void RecordingWindowHost::QueueAnswer(BoxAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

void RecordingWindowHost::RunOnInterfaceThread(std::function<void()> fn) {
    // Running inline on the host's own thread avoids waiting for a task that only this thread
    // could run. The queued wrapper captures locals by reference, which holds because this call
    // blocks until done is set. Once stopping_ is set, fn is not run.
    if (std::this_thread::get_id() == thread_.get_id()) {
        fn();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        tasks_.push_back([&] {
            fn();
            std::lock_guard<std::mutex> l(doneMutex);
            done = true;
            doneCv.notify_all();
        });
    }
    cv_.notify_all();
    std::unique_lock<std::mutex> l(doneMutex);
    doneCv.wait(l, [&] { return done; });
}

void RecordingWindowHost::SetTimer(WindowTimer id, int64_t periodMs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The timer waits the real period Clock::Real gives for periodMs, while timerCalls_ keeps
        // the nominal value; setting an id again replaces its schedule.
        auto period = Clock::Real(periodMs);
        timers_[id] = Timer{period, Clock::Now() + period};
        timerCalls_.push_back({id, periodMs});
    }
    cv_.notify_all();
}

void RecordingWindowHost::KillTimer(WindowTimer id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timers_.erase(id);
        timerCalls_.push_back({id, 0});
    }
    cv_.notify_all();
}

void RecordingWindowHost::Post(std::function<void()> event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++posts_;
        // Dropped unrun once the host is stopping, as a window that has gone drops them.
        if (!stopping_ && event) tasks_.push_back(std::move(event));
    }
    cv_.notify_all();
}

BoxAnswer RecordingWindowHost::MessageBox(const BoxRequest& box) {
    BoxAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        } else {
            answer = box.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
        }
        boxes_.push_back(Box{box, answer});
    }
    cv_.notify_all();
    return answer;
}

std::vector<RecordingWindowHost::Box> RecordingWindowHost::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

size_t RecordingWindowHost::PostCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
}

std::vector<RecordingWindowHost::TimerCall> RecordingWindowHost::TimerCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timerCalls_;
}

bool RecordingWindowHost::TimerActive(WindowTimer id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.count(id) != 0;
}

// cond is called without mutex_, so it may call Boxes or TimerCalls; each wait lasts at most 5 ms,
// so a missed notify costs little.
bool RecordingWindowHost::WaitUntil(const std::function<bool()>& cond, int realTimeoutMs) {
    auto deadline = Clock::Now() + std::chrono::milliseconds(realTimeoutMs);
    while (Clock::Now() < deadline) {
        if (cond()) return true;
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return cond();
}

void RecordingWindowHost::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!tasks_.empty()) {
            // Tasks go before timers, one per pass, with the lock released so a task may call back
            // into the host.
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
            cv_.notify_all();
            continue;
        }
        auto now = Clock::Now();
        auto next = now + std::chrono::milliseconds(50);
        WindowTimer dueId{};
        bool due = false;
        // Only the first due timer in id order fires per pass. It is rescheduled from now rather
        // than its old due time, so ticks missed during a slow handler are not replayed in a
        // burst.
        for (auto& [id, t] : timers_) {
            if (t.due <= now) {
                due = true;
                dueId = id;
                t.due = now + t.period;
                break;
            }
            if (t.due < next) next = t.due;
        }
        if (due) {
            // The handler is copied under the lock, so SetTimerHandler may replace it while the
            // copy runs.
            auto handler = timerHandler_;
            lock.unlock();
            if (handler) handler(dueId);
            lock.lock();
            cv_.notify_all();
            continue;
        }
        cv_.wait_until(lock, next);
    }
}

}  // namespace quor::test
