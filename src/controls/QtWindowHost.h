#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WindowHost.h"

class QTimer;
class QWidget;

namespace quor {

// The window host of a Qt window (the wizard, the batch page): repeating timers keyed by id at
// the clock's scaled periods, posted events, and message boxes. Every call may come from any
// thread; ticks, posts and boxes are delivered on the thread the host lives in (the interface
// thread). A box asked for by a worker is shown there while the worker waits for the answer.
class QtWindowHost : public QObject, public WindowHost {
    Q_OBJECT

  public:
    using TimerHandler = std::function<void(WindowTimer id)>;
    // Answers a message box instead of showing it (tests); runs on the interface thread.
    using Answerer = std::function<BoxAnswer(const BoxRequest& box)>;

    // A box asked for, with the answer it got.
    struct Box : BoxRequest {
        BoxAnswer answer = BoxAnswer::Ok;
    };

    // `window` owns the boxes shown (may be null); the host lives in the calling thread.
    explicit QtWindowHost(QWidget* window, QObject* parent = nullptr);
    ~QtWindowHost() override;

    void SetTimerHandler(TimerHandler handler) { timerHandler_ = std::move(handler); }
    void SetAnswerer(Answerer answerer);
    // An answerer for every host that has none of its own (tests that reach boxes of windows
    // they do not hold, such as those shown while a wizard starts). Empty restores real boxes.
    static void SetDefaultAnswerer(Answerer answerer);

    // Stops every timer, drops later ticks and posts, and releases workers waiting for a box
    // (they receive Cancel), so that the owner can join its threads without a deadlock.
    void Shutdown();

    // WindowHost
    void SetTimer(WindowTimer id, int64_t periodMs) override;
    void KillTimer(WindowTimer id) override;
    void Post(std::function<void()> event) override;
    BoxAnswer MessageBox(const BoxRequest& box) override;

    // Every box asked for so far, in order, with the answer it got.
    std::vector<Box> Boxes() const;
    void ClearBoxes();
    // True while a timer with this id runs (interface thread).
    bool TimerActive(WindowTimer id) const;

  private:
    struct PendingBox;

    bool OnInterfaceThread() const;
    void DoSetTimer(WindowTimer id, int64_t periodMs);
    void DoKillTimer(WindowTimer id);
    BoxAnswer ShowBox(const BoxRequest& box);

    QWidget* window_;
    TimerHandler timerHandler_;
    std::map<WindowTimer, QTimer*> timers_;

    mutable std::mutex mutex_;
    Answerer answerer_;
    std::vector<Box> boxes_;
    std::vector<std::shared_ptr<PendingBox>> waiting_;
    bool shutDown_ = false;
};

}  // namespace quor
