/*
 * Gives the tool one time source: nominal periods become real durations through a scale factor,
 * elapsed real time is turned back into nominal milliseconds, and local time is reported at that
 * same scaled pace. The scale sits in an atomic whose 0 means "not yet read". The first Scale()
 * call fills it from the environment, or SetScaleForTesting replaces it. Local time is projected
 * from one wall/steady pair taken on first use, unless a test has fixed it.
 */
#include "platform/Clock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace quor {
namespace {

// 0 marks "unread"; any stored value is positive, since both writers keep it above 0.
std::atomic<double> g_scale{0.0};

struct LocalBase {
    std::time_t wall;
    Clock::TimePoint steady;
};

// Captured once, at the first Local() call, so every later reading counts from the same instant.
const LocalBase& Base() {
    static const LocalBase base{std::time(nullptr), std::chrono::steady_clock::now()};
    return base;
}

std::mutex g_fixedMutex;
std::optional<Clock::LocalTime> g_fixed;

// QUOR_TIME_SCALE as a factor; 1 when it is unset, invalid, or not honoured by this build.
double EnvironmentScale() {
    if (!Clock::HonoursScaleVariable()) return 1.0;
    if (const char* env = std::getenv("QUOR_TIME_SCALE")) {
        char* end = nullptr;
        double v = std::strtod(env, &end);
        if (end != env && v > 0 && v <= 1000) return v;
    }
    return 1.0;
}

}  // namespace

double Clock::Scale() {
    double s = g_scale.load();
    if (s > 0) return s;
    s = EnvironmentScale();
    double expected = 0.0;
    // Only the first racing thread's value is kept; the load below returns that winner to every
    // caller.
    g_scale.compare_exchange_strong(expected, s);
    return g_scale.load();
}

bool Clock::HonoursScaleVariable() { return QUOR_TIME_SCALE_ENV != 0; }

std::optional<double> Clock::ScaleFromEnvironment() {
    const double s = EnvironmentScale();
    if (s == 1.0) return std::nullopt;
    return s;
}

void Clock::SetScaleForTesting(double scale) { g_scale.store(scale > 0 ? scale : 1.0); }

std::chrono::milliseconds Clock::Real(int64_t nominalMs) {
    if (nominalMs <= 0) return std::chrono::milliseconds(0);
    // Rounded to the nearest millisecond, e.g. 60000 at scale 0.01 gives 600; a tiny result such
    // as 1 at 0.0001 rounds to 0 and is raised to 1.
    auto ms = static_cast<int64_t>(static_cast<double>(nominalMs) * Scale() + 0.5);
    return std::chrono::milliseconds(ms < 1 ? 1 : ms);
}

Clock::TimePoint Clock::Now() { return std::chrono::steady_clock::now(); }

int64_t Clock::NominalMsSince(TimePoint since) {
    auto real = std::chrono::duration<double, std::milli>(Now() - since).count();
    // Dividing by the scale undoes Real(): 600 real ms at scale 0.01 is 60000 nominal ms.
    return static_cast<int64_t>(real / Scale());
}

Clock::LocalTime Clock::Local() {
    {
        std::lock_guard<std::mutex> lock(g_fixedMutex);
        if (g_fixed) return *g_fixed;
    }
    const LocalBase& base = Base();
    auto realSeconds = std::chrono::duration<double>(Now() - base.steady).count();
    // At scale 0.01, one real second advances the reported clock by 100 seconds.
    std::time_t t = base.wall + static_cast<std::time_t>(realSeconds / Scale());
    std::tm tm{};
    localtime_r(&t, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

void Clock::SetLocalTimeForTesting(std::optional<LocalTime> fixed) {
    std::lock_guard<std::mutex> lock(g_fixedMutex);
    g_fixed = fixed;
}

int64_t Clock::SecondsOfDay(const LocalTime& t) {
    // For example, 01:02:03 gives 3600 + 120 + 3 = 3723.
    return static_cast<int64_t>(t.hour) * 3600 + t.minute * 60 + t.second;
}

}  // namespace quor
