#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/HttpTransport.h"
#include "platform/WindowHost.h"

namespace quor {

class CameraHttpClient;

// The probe tick of the lists, and how long an inquiry may take.
constexpr int64_t kProbePeriodMs = 500;
// An inquiry that has not ended this long after it started counts as unanswered.
constexpr int64_t kProbeLimitMs = 21000;
// Inquiries that run at once.
constexpr int kInquiriesAtOnce = 2;

// Inquiries of cameras, each asked for one record of its owner: queued in order, at most two
// running, each started on a tick, collected on a tick once it has ended or cancelled once it
// has run past kProbeLimitMs, and its reply handed back with the record's id. The owner makes
// each inquiry's client (its host, credentials and models) and passes every tick of `timer`
// to OnTimer; the queue sets that timer when an inquiry is added and stops it in the tick that
// finds the queue empty.
//
// Interface thread (the owner's) only; the inquiries run on threads of their clients, and the
// tick never waits for a camera. Cancelling an inquiry, clearing the queue or destroying it
// ends its inquiries at once.
class InquiryQueue {
  public:
    // An inquiry of `id` has started.
    using StartedHandler = std::function<void(uint64_t id)>;
    // The inquiry of `id` ended: `reply` is how it ended with the camera's reply text (empty
    // when it did not answer in time); `client` is the one that asked, for reading the reply.
    using DoneHandler =
        std::function<void(uint64_t id, CameraHttpClient& client, const FormReply& reply)>;

    // `host` runs the timer (may be null: the owner ticks itself); `body` is what each inquiry
    // asks ("inq=system", "inq=network").
    InquiryQueue(WindowHost* host, WindowTimer timer, int64_t periodMs, std::string body);
    ~InquiryQueue();
    InquiryQueue(const InquiryQueue&) = delete;
    InquiryQueue& operator=(const InquiryQueue&) = delete;

    void SetStartedHandler(StartedHandler handler) { started_ = std::move(handler); }
    void SetDoneHandler(DoneHandler handler) { done_ = std::move(handler); }

    // Queues an inquiry of `id` by `client` behind the others and sets the timer.
    void Add(uint64_t id, std::unique_ptr<CameraHttpClient> client);
    // Drops the inquiry of `id`, queued or running; its handler is not called.
    void Cancel(uint64_t id);
    // Drops every inquiry and stops the timer.
    void Clear();
    bool Has(uint64_t id) const;
    // Inquiries queued or running.
    int Pending() const { return static_cast<int>(entries_.size()); }

    // The tick: false for ids that are not the queue's.
    bool OnTimer(WindowTimer id);

  private:
    struct Entry {
        uint64_t id = 0;
        std::unique_ptr<CameraHttpClient> client;
        bool started = false;
    };

    void Finish(size_t slot, bool answered);

    WindowHost* const host_;
    const WindowTimer timer_;
    const int64_t periodMs_;
    const std::string body_;
    StartedHandler started_;
    DoneHandler done_;
    std::vector<Entry> entries_;  // the running ones first, in the order they were added
    bool timerRunning_ = false;
    bool inTick_ = false;
};

}  // namespace quor
