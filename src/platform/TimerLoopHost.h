#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/Clock.h"
#include "platform/WindowHost.h"

namespace quor {

// The window host of a program without a window: the thread that calls Run() plays the
// interface thread. Repeating timers (at the clock's scaled periods) reach the timer handler the
// owner installs, and posted events run, one at a time, on that thread. Nobody is there to answer
// a message box (a batch never asks for one): each is answered Ok at once and handed to the box
// handler, which may print it.
//
// Threads: SetTimer, KillTimer, Post, MessageBox and Quit may be called from any thread. Alert()
// may even be called from a signal handler. The handlers always run on the loop's thread, never two
// at once.
class TimerLoopHost : public WindowHost {
  public:
    using TimerHandler = std::function<void(WindowTimer id)>;
    using AlertHandler = std::function<void()>;
    // Told of every message box, on the thread that asked for it, one box at a time.
    using BoxHandler = std::function<void(const BoxRequest& box)>;

    TimerLoopHost();
    ~TimerLoopHost() override;
    TimerLoopHost(const TimerLoopHost&) = delete;
    TimerLoopHost& operator=(const TimerLoopHost&) = delete;

    // Install before Run().
    void SetTimerHandler(TimerHandler handler) { timerHandler_ = std::move(handler); }
    // Called on the loop's thread once for every Alert().
    void SetAlertHandler(AlertHandler handler) { alertHandler_ = std::move(handler); }
    void SetBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }

    // Delivers alerts, posted events and timer ticks on the calling thread until Quit();
    // returns the code given to it. Events posted before Run() are delivered by it; those still
    // queued when it returns are dropped unrun, so that none reaches the next Run() with
    // references to what the last one's owner has let go.
    int Run();
    // Ends Run() once the handler under way has returned; later ticks and posts stay
    // undelivered. Any thread.
    void Quit(int code);
    // Asks the loop to call the alert handler on its own thread. Safe in a signal handler: it
    // only counts the alert and writes one byte to the loop's wake pipe.
    void Alert();

    // True while a timer with this id is set.
    bool TimerActive(WindowTimer id) const;

    // WindowHost
    void SetTimer(WindowTimer id, int64_t periodMs) override;
    void KillTimer(WindowTimer id) override;
    void Post(std::function<void()> event) override;
    BoxAnswer MessageBox(const BoxRequest& box) override;

  private:
    struct Timer {
        std::chrono::milliseconds period;
        Clock::TimePoint due;
    };

    void Wake();
    void DrainWakePipe();
    // Waits on the wake pipe until `until` or a wake-up.
    void WaitUntil(Clock::TimePoint until);

    TimerHandler timerHandler_;
    AlertHandler alertHandler_;
    BoxHandler boxHandler_;

    mutable std::mutex mutex_;
    std::map<WindowTimer, Timer> timers_;
    std::deque<std::function<void()>> posts_;
    std::mutex boxMutex_;

    std::atomic<bool> quit_{false};
    std::atomic<int> quitCode_{0};
    // Counted by Alert(); lock-free, so a signal handler may touch it.
    std::atomic<int> alerts_{0};
    static_assert(std::atomic<int>::is_always_lock_free);
    int wakePipe_[2] = {-1, -1};
};

}  // namespace quor
