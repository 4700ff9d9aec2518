#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quor {

// The one clock behind every pause, timer period, wait limit and local time of the tool.
// Periods are written in the tool's nominal milliseconds (a 60-second pause is 60000); the
// clock turns them into real time with the factor read once from QUOR_TIME_SCALE (1 when unset),
// so that tests and the simulator can run minutes of camera-side waiting in seconds. A build
// made with QUOR_TIME_SCALE_ENV off (the package) never reads the variable: its scale is 1.
class Clock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    struct LocalTime {
        int year = 0;    // e.g. 2026
        int month = 0;   // 1..12
        int day = 0;     // 1..31
        int hour = 0;    // 0..23
        int minute = 0;  // 0..59
        int second = 0;  // 0..59
    };

    // Scale factor (> 0). Read from QUOR_TIME_SCALE on first use, in a build that honours it;
    // invalid values give 1.
    static double Scale();
    // Whether this build reads QUOR_TIME_SCALE at all.
    static bool HonoursScaleVariable();
    // The scale that QUOR_TIME_SCALE sets for this run, when this build honours it and it is
    // not 1: what a run must say of itself, since every camera wait is then shorter than the
    // camera needs. nullopt otherwise.
    static std::optional<double> ScaleFromEnvironment();
    // Replaces the scale factor (tests only; call before any wait is running).
    static void SetScaleForTesting(double scale);

    // Real duration of a nominal period; never less than 1 ms for a positive period.
    static std::chrono::milliseconds Real(int64_t nominalMs);
    static TimePoint Now();
    // Nominal milliseconds passed since `since`, i.e. real time divided by the scale.
    static int64_t NominalMsSince(TimePoint since);

    // Local date and time. It runs at the scaled pace from the real time at first use, so
    // "seconds elapsed" computed from two readings agree with the scaled waits.
    static LocalTime Local();
    // Fixes the local time that Local() reports (tests only); nullopt returns to the clock.
    static void SetLocalTimeForTesting(std::optional<LocalTime> fixed);
    // Seconds since midnight of Local() expressed as minutes * 60 + seconds + hours * 3600.
    static int64_t SecondsOfDay(const LocalTime& t);
};

}  // namespace quor
