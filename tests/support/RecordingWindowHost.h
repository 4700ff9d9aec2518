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

// A window host for tests. It records every timer, posted event and message box, answers
// message boxes from a script, and runs a thread of its own that plays the interface thread:
// timer ticks (at the clock's scaled periods) reach the handler a test installs, and posted
// events run there, one at a time.
class RecordingWindowHost : public WindowHost {
  public:
    // A box asked for, with the answer it got.
    struct Box : BoxRequest {
        BoxAnswer answer = BoxAnswer::Ok;
    };
    struct TimerCall {
        WindowTimer id{};
        int64_t periodMs = 0;  // nominal; 0 for KillTimer
    };

    RecordingWindowHost();
    ~RecordingWindowHost() override;

    // Runs on the host's interface thread.
    void SetTimerHandler(std::function<void(WindowTimer id)> handler);
    // Answers for the next message boxes, in order. Without a queued answer a box gets Yes
    // when it offers Yes/No and Ok otherwise.
    void QueueAnswer(BoxAnswer answer);
    // True on the host's interface thread.
    bool OnInterfaceThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    // Runs a function on the interface thread and waits for it.
    void RunOnInterfaceThread(std::function<void()> fn);
    // Stops delivering ticks and posts (call before destroying what the handlers touch).
    void Shutdown();

    // WindowHost
    void SetTimer(WindowTimer id, int64_t periodMs) override;
    void KillTimer(WindowTimer id) override;
    void Post(std::function<void()> event) override;
    BoxAnswer MessageBox(const BoxRequest& box) override;

    std::vector<Box> Boxes() const;
    // How many events were posted (run or not).
    size_t PostCount() const;
    std::vector<TimerCall> TimerCalls() const;
    bool TimerActive(WindowTimer id) const;
    // Waits (real time) until `cond` holds; checked after every recorded event and every
    // delivered tick or post. Returns the last value of `cond`.
    bool WaitUntil(const std::function<bool()>& cond, int realTimeoutMs = 10000);

  private:
    void Loop();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::function<void(WindowTimer)> timerHandler_;
    std::deque<BoxAnswer> answers_;
    std::deque<std::function<void()>> tasks_;
    struct Timer {
        std::chrono::milliseconds period;
        Clock::TimePoint due;
    };
    std::map<WindowTimer, Timer> timers_;
    std::vector<Box> boxes_;
    size_t posts_ = 0;
    std::vector<TimerCall> timerCalls_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quor::test
