#pragma once

#include <atomic>

namespace quor {

// The progress bar of the single-camera page as the camera client sees it: a position from 0
// to 10000. The client reads and sets it from its worker and from the owner's timer ticks (the
// client itself serialises its read-modify-write steps), so an implementation must accept calls
// from any thread.
class ProgressControl {
  public:
    virtual ~ProgressControl() = default;
    virtual int GetPos() const = 0;
    virtual void SetPos(int pos) = 0;
};

// A progress control that only keeps the position; the page polls it from its own timer.
class AtomicProgress : public ProgressControl {
  public:
    int GetPos() const override { return pos_.load(); }
    void SetPos(int pos) override { pos_.store(pos); }

  private:
    std::atomic<int> pos_{0};
};

}  // namespace quor
