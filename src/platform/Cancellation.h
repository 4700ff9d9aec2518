#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quor {

// A stop request that every pause of a worker listens to. Once cancelled it stays cancelled
// until Reset(). Pauses are in nominal milliseconds and go through the clock's scale.
class Cancellation {
  public:
    Cancellation() = default;
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    void Cancel();
    void Reset();
    bool IsCancelled() const;

    // Pauses for a nominal period. Returns true when the whole period passed, false as soon as
    // the cancellation is requested.
    bool Pause(int64_t nominalMs) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool cancelled_ = false;
};

// An auto-reset event: Set() wakes one Wait(), or the next one if nobody waits yet.
class WakeEvent {
  public:
    WakeEvent() = default;
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void Set();
    // Waits up to a nominal period; true when the event was set (and consumes it).
    bool Wait(int64_t nominalMs);

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace quor
