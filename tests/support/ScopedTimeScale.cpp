/*
 * Saves the clock's current scale, sets the new one, and restores the saved scale on destruction.
 */
#include "ScopedTimeScale.h"

#include "platform/Clock.h"

namespace quor::test {

ScopedTimeScale::ScopedTimeScale(double scale) : previous_(Clock::Scale()) {
    Clock::SetScaleForTesting(scale);
}

ScopedTimeScale::~ScopedTimeScale() { Clock::SetScaleForTesting(previous_); }

}  // namespace quor::test
