#include "RecordingWindowHost.h"

namespace quor::test {

RecordingWindowHost::RecordingWindowHost() : thread_([this] { Loop(); }) {}

RecordingWindowHost::~RecordingWindowHost() { Shutdown(); }

void RecordingWindowHost::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void RecordingWindowHost::SetTimerHandler(std::function<void(uintptr_t)> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    timerHandler_ = std::move(handler);
}

void RecordingWindowHost::SetPostHandler(std::function<void(const Posted&)> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    postHandler_ = std::move(handler);
}

void RecordingWindowHost::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

void RecordingWindowHost::RunOnInterfaceThread(std::function<void()> fn) {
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

void RecordingWindowHost::SetTimer(uintptr_t id, int64_t periodMs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto period = Clock::Real(periodMs);
        timers_[id] = Timer{period, Clock::Now() + period};
        timerCalls_.push_back({id, periodMs});
    }
    cv_.notify_all();
}

void RecordingWindowHost::KillTimer(uintptr_t id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timers_.erase(id);
        timerCalls_.push_back({id, 0});
    }
    cv_.notify_all();
}

void RecordingWindowHost::Post(unsigned message, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Posted p{message, wParam, lParam};
        posts_.push_back(p);
        tasks_.push_back([this, p] {
            std::function<void(const Posted&)> handler;
            {
                std::lock_guard<std::mutex> l(mutex_);
                handler = postHandler_;
            }
            if (handler) handler(p);
        });
    }
    cv_.notify_all();
}

int RecordingWindowHost::MessageBox(const std::u16string& text, const std::u16string& caption,
                                    unsigned style) {
    int answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        } else {
            answer = (style & 0xF) == MB_YESNO ? IDYES : IDOK;
        }
        boxes_.push_back({text, caption, style, answer});
    }
    cv_.notify_all();
    return answer;
}

std::vector<RecordingWindowHost::Box> RecordingWindowHost::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

std::vector<RecordingWindowHost::Posted> RecordingWindowHost::Posts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
}

std::vector<RecordingWindowHost::TimerCall> RecordingWindowHost::TimerCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timerCalls_;
}

bool RecordingWindowHost::TimerActive(uintptr_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.count(id) != 0;
}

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
        uintptr_t dueId = 0;
        bool due = false;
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
