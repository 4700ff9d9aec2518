#include "platform/TickThread.h"

#include <vector>

namespace quor {

TickThread::TickThread(Handler handler) : handler_(std::move(handler)) {}

TickThread::~TickThread() {
    Shutdown();
    if (thread_.joinable()) thread_.join();
}

void TickThread::Start(int timer, int64_t periodMs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutdown_) return;
        const auto period =
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(Clock::Real(periodMs));
        timers_[timer] = Timer{period, Clock::Now() + period};
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    cv_.notify_all();
}

void TickThread::Stop(int timer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timers_.erase(timer);
    }
    cv_.notify_all();
}

bool TickThread::IsActive(int timer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.count(timer) != 0;
}

void TickThread::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shutdown_ = true;
        timers_.clear();
    }
    cv_.notify_all();
}

void TickThread::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!shutdown_) {
        if (timers_.empty()) {
            cv_.wait(lock, [this] { return shutdown_ || !timers_.empty(); });
            continue;
        }
        Clock::TimePoint next = Clock::TimePoint::max();
        for (const auto& entry : timers_) next = std::min(next, entry.second.due);
        if (Clock::Now() < next) {
            // Woken early by a Start or Stop: the table is looked at again.
            cv_.wait_until(lock, next);
            continue;
        }
        const Clock::TimePoint now = Clock::Now();
        std::vector<int> due;
        for (auto& [id, timer] : timers_) {
            if (timer.due > now) continue;
            due.push_back(id);
            // A tick that comes late does not move the ones after it: the count of ticks keeps
            // step with the clock, and ticks missed while the thread was held up follow at once.
            timer.due += timer.period;
        }
        lock.unlock();
        for (int id : due) handler_(id);
        lock.lock();
    }
}

}  // namespace quor
