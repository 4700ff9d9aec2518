#include "platform/TimerLoopHost.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace quor {

TimerLoopHost::TimerLoopHost() {
    if (::pipe2(wakePipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
        // Without a pipe the loop still runs: it then looks for work at least every 10 ms.
        wakePipe_[0] = wakePipe_[1] = -1;
    }
}

TimerLoopHost::~TimerLoopHost() {
    for (int fd : wakePipe_) {
        if (fd >= 0) ::close(fd);
    }
}

void TimerLoopHost::Wake() {
    if (wakePipe_[1] < 0) return;
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost when this write fails.
    [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &byte, 1);
    errno = saved;
}

void TimerLoopHost::DrainWakePipe() {
    if (wakePipe_[0] < 0) return;
    char buffer[64];
    while (::read(wakePipe_[0], buffer, sizeof buffer) > 0) {
    }
}

void TimerLoopHost::WaitUntil(Clock::TimePoint until) {
    int timeoutMs = -1;
    if (until != Clock::TimePoint::max()) {
        const auto left = until - Clock::Now();
        if (left <= Clock::TimePoint::duration::zero()) return;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        timeoutMs = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }
    if (wakePipe_[0] < 0) {
        if (timeoutMs < 0 || timeoutMs > 10) timeoutMs = 10;
        ::poll(nullptr, 0, timeoutMs);
        return;
    }
    pollfd fd{wakePipe_[0], POLLIN, 0};
    ::poll(&fd, 1, timeoutMs);  // EINTR (a signal) only ends the wait early
}

int TimerLoopHost::Run() {
    for (;;) {
        // Emptied before the queues are looked at: a wake-up that comes after this point
        // leaves a byte in the pipe, so the wait below cannot miss it.
        DrainWakePipe();
        if (quit_.exchange(false)) {
            std::deque<std::function<void()>> dropped;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                dropped.swap(posts_);
            }
            return quitCode_.load();
        }

        const int alerts = alerts_.exchange(0);
        for (int i = 0; i < alerts && !quit_.load(); ++i) {
            if (alertHandler_) alertHandler_();
        }
        if (alerts > 0) continue;

        std::function<void()> post;
        Clock::TimePoint next = Clock::TimePoint::max();
        bool timerDue = false;
        WindowTimer dueId{};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!posts_.empty()) {
                post = std::move(posts_.front());
                posts_.pop_front();
            } else {
                // The timer that has waited longest goes first, so that a short period cannot
                // starve a long one.
                const Clock::TimePoint now = Clock::Now();
                auto earliest = timers_.end();
                for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                    if (earliest == timers_.end() || it->second.due < earliest->second.due)
                        earliest = it;
                }
                if (earliest != timers_.end()) {
                    if (earliest->second.due <= now) {
                        timerDue = true;
                        dueId = earliest->first;
                        // The next tick counts from now: a late tick is not made up for.
                        earliest->second.due = now + earliest->second.period;
                    } else {
                        next = earliest->second.due;
                    }
                }
            }
        }
        if (post) {
            post();
        } else if (timerDue) {
            if (timerHandler_) timerHandler_(dueId);
        } else {
            WaitUntil(next);
        }
    }
}

void TimerLoopHost::Quit(int code) {
    quitCode_.store(code);
    quit_.store(true);
    Wake();
}

void TimerLoopHost::Alert() {
    alerts_.fetch_add(1);
    Wake();
}

bool TimerLoopHost::TimerActive(WindowTimer id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.count(id) != 0;
}

void TimerLoopHost::SetTimer(WindowTimer id, int64_t periodMs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A period of 0 ticks as often as the shortest one rather than spinning.
        const std::chrono::milliseconds period =
            std::max(Clock::Real(periodMs), std::chrono::milliseconds(1));
        timers_[id] = Timer{period, Clock::Now() + period};
    }
    Wake();
}

void TimerLoopHost::KillTimer(WindowTimer id) {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.erase(id);
}

void TimerLoopHost::Post(std::function<void()> event) {
    if (!event) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posts_.push_back(std::move(event));
    }
    Wake();
}

BoxAnswer TimerLoopHost::MessageBox(const BoxRequest& box) {
    std::lock_guard<std::mutex> lock(boxMutex_);
    if (boxHandler_) boxHandler_(box);
    return BoxAnswer::Ok;
}

}  // namespace quor
