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
// interface thread. Repeating timers (at the clock's scaled periods) and posted messages are
// delivered there, one at a time, to the handlers the owner installs. Nobody is there to answer
// a message box (a batch never asks for one): each is answered IDOK at once and handed to the
// box handler, which may print it.
//
// Threads: SetTimer, KillTimer, Post, MessageBox and Quit may be called from any thread. Alert()
// may even be called from a signal handler. The handlers always run on the loop's thread, never two
// at once.
class TimerLoopHost : public WindowHost {
  public:
    using TimerHandler = std::function<void(uintptr_t id)>;
    using PostHandler = std::function<void(unsigned message, uintptr_t wParam, intptr_t lParam)>;
    using AlertHandler = std::function<void()>;
    // Told of every message box, on the thread that asked for it, one box at a time.
    using BoxHandler = std::function<void(const std::u16string& text, const std::u16string& caption,
                                          unsigned style)>;

    TimerLoopHost();
    ~TimerLoopHost() override;
    TimerLoopHost(const TimerLoopHost&) = delete;
    TimerLoopHost& operator=(const TimerLoopHost&) = delete;

    // Install before Run().
    void SetTimerHandler(TimerHandler handler) { timerHandler_ = std::move(handler); }
    void SetPostHandler(PostHandler handler) { postHandler_ = std::move(handler); }
    // Called on the loop's thread once for every Alert().
    void SetAlertHandler(AlertHandler handler) { alertHandler_ = std::move(handler); }
    void SetBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }

    // Delivers alerts, posted messages and timer ticks on the calling thread until Quit();
    // returns the code given to it. Messages posted before Run() are delivered by it.
    int Run();
    // Ends Run() once the handler under way has returned; later ticks and posts stay
    // undelivered. Any thread.
    void Quit(int code);
    // Asks the loop to call the alert handler on its own thread. Safe in a signal handler: it
    // only counts the alert and writes one byte to the loop's wake pipe.
    void Alert();

    // True while a timer with this id is set.
    bool TimerActive(uintptr_t id) const;

    // WindowHost
    void SetTimer(uintptr_t id, int64_t periodMs) override;
    void KillTimer(uintptr_t id) override;
    void Post(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    int MessageBox(const std::u16string& text, const std::u16string& caption,
                   unsigned style) override;

  private:
    struct Timer {
        std::chrono::milliseconds period;
        Clock::TimePoint due;
    };
    struct Posted {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };

    void Wake();
    void DrainWakePipe();
    // Waits on the wake pipe until `until` or a wake-up.
    void WaitUntil(Clock::TimePoint until);

    TimerHandler timerHandler_;
    PostHandler postHandler_;
    AlertHandler alertHandler_;
    BoxHandler boxHandler_;

    mutable std::mutex mutex_;
    std::map<uintptr_t, Timer> timers_;
    std::deque<Posted> posts_;
    std::mutex boxMutex_;

    std::atomic<bool> quit_{false};
    std::atomic<int> quitCode_{0};
    // Counted by Alert(); lock-free, so a signal handler may touch it.
    std::atomic<int> alerts_{0};
    static_assert(std::atomic<int>::is_always_lock_free);
    int wakePipe_[2] = {-1, -1};
};

}  // namespace quor
