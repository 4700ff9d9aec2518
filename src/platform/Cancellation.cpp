/*
 * Cancellation and WakeEvent each guard one flag with a mutex and wake waiters through a condition
 * variable. Waits take nominal milliseconds, which Clock::Real converts.
 */
#include "platform/Cancellation.h"

#include "platform/Clock.h"

namespace quor {

void Cancellation::Cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    // The flag is set under the lock, so a waiter's predicate check cannot miss it; the notify
    // then happens after the lock is released.
    cv_.notify_all();
}

void Cancellation::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = false;
}

bool Cancellation::IsCancelled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

bool Cancellation::Pause(int64_t nominalMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for returns the predicate's value, which is true when cancelled, so it is negated to
    // mean "the whole period passed".
    return !cv_.wait_for(lock, Clock::Real(nominalMs), [this] { return cancelled_; });
}

void WakeEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

bool WakeEvent::Wait(int64_t nominalMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool got = cv_.wait_for(lock, Clock::Real(nominalMs), [this] { return signalled_; });
    // Clearing the flag on every return consumes the signal, which is what makes the event
    // auto-reset.
    signalled_ = false;
    return got;
}

}  // namespace quor
