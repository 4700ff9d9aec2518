#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/WindowHost.h"

namespace quor::test {

// A window host for tests. It records every timer, posted message and message box, answers
// message boxes from a script, and runs a thread of its own that plays the interface thread:
// timer ticks (at the clock's scaled periods) and posted messages are delivered there, one at a
// time, to the handlers a test installs.
class RecordingWindowHost : public WindowHost {
  public:
    struct Box {
        std::u16string text;
        std::u16string caption;
        unsigned style = 0;
        int answer = 0;
    };
    struct Posted {
        unsigned message = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
    };
    struct TimerCall {
        uintptr_t id = 0;
        int64_t periodMs = 0;  // nominal; 0 for KillTimer
    };

    RecordingWindowHost();
    ~RecordingWindowHost() override;

    // Handlers run on the host's interface thread. Install them before anything is posted.
    void SetTimerHandler(std::function<void(uintptr_t id)> handler);
    void SetPostHandler(std::function<void(const Posted&)> handler);
    // Answers for the next message boxes, in order. Without a queued answer a box gets IDYES
    // when it offers Yes/No and IDOK otherwise.
    void QueueAnswer(int answer);
    // Runs a function on the interface thread and waits for it.
    void RunOnInterfaceThread(std::function<void()> fn);
    // Stops delivering ticks and posts (call before destroying what the handlers touch).
    void Shutdown();

    // WindowHost
    void SetTimer(uintptr_t id, int64_t periodMs) override;
    void KillTimer(uintptr_t id) override;
    void Post(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    int MessageBox(const std::u16string& text, const std::u16string& caption,
                   unsigned style) override;

    std::vector<Box> Boxes() const;
    std::vector<Posted> Posts() const;
    std::vector<TimerCall> TimerCalls() const;
    bool TimerActive(uintptr_t id) const;
    // Waits (real time) until `cond` holds; checked after every recorded event and every
    // delivered tick or post. Returns the last value of `cond`.
    bool WaitUntil(const std::function<bool()>& cond, int realTimeoutMs = 10000);

  private:
    void Loop();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::function<void(uintptr_t)> timerHandler_;
    std::function<void(const Posted&)> postHandler_;
    std::deque<int> answers_;
    std::deque<std::function<void()>> tasks_;
    struct Timer {
        std::chrono::milliseconds period;
        Clock::TimePoint due;
    };
    std::map<uintptr_t, Timer> timers_;
    std::vector<Box> boxes_;
    std::vector<Posted> posts_;
    std::vector<TimerCall> timerCalls_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quor::test
