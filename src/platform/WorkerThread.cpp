/*
 * Owns one thread running a body with a stop token; Start stops and joins any earlier run before
 * launching.
 */
#include "platform/WorkerThread.h"

namespace quor {

WorkerThread::~WorkerThread() { StopAndJoin(); }

void WorkerThread::Start(Body body) {
    StopAndJoin();
    stop_.Reset();
    running_.store(true);
    thread_ = std::thread([this, body = std::move(body)] {
        body(stop_);
        running_.store(false);
    });
}

void WorkerThread::StopAndJoin() {
    stop_.Cancel();
    Join();
}

void WorkerThread::Join() {
    // Skips the join on the worker itself, because a thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace quor
