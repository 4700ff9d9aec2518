#pragma once

namespace quor::test {

// Sets the clock's scale for the life of the guard and puts back the scale that was in force
// before, whatever way the test ends. Guards nest: an inner one (a stretch of a test at real
// time, say) hands the outer one's scale back when it goes.
class ScopedTimeScale {
  public:
    explicit ScopedTimeScale(double scale);
    ~ScopedTimeScale();
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

  private:
    double previous_;
};

}  // namespace quor::test
