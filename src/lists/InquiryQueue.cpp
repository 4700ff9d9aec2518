#include "lists/InquiryQueue.h"

#include <algorithm>

#include "camera/CameraHttpClient.h"
#include "platform/Clock.h"
#include "platform/WindowHost.h"

namespace quor {

InquiryQueue::InquiryQueue(WindowHost* host, WindowTimer timer, int64_t periodMs, std::string body)
    : host_(host), timer_(timer), periodMs_(periodMs), body_(std::move(body)) {}

InquiryQueue::~InquiryQueue() { Clear(); }

void InquiryQueue::Add(uint64_t id, std::unique_ptr<CameraHttpClient> client) {
    Entry entry;
    entry.id = id;
    entry.client = std::move(client);
    entries_.push_back(std::move(entry));
    if (host_ && !timerRunning_) {
        host_->SetTimer(timer_, periodMs_);
        timerRunning_ = true;
    }
}

void InquiryQueue::Cancel(uint64_t id) {
    // Destroying a client cancels its inquiry at once, without waiting for the camera.
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void InquiryQueue::Clear() {
    if (host_ && timerRunning_) host_->KillTimer(timer_);
    timerRunning_ = false;
    entries_.clear();
}

bool InquiryQueue::Has(uint64_t id) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [id](const Entry& e) { return e.id == id; });
}

bool InquiryQueue::OnTimer(WindowTimer id) {
    if (id != timer_) return false;
    if (inTick_) return true;
    inTick_ = true;
    // The running inquiries are the first ones: collect what has ended or run out of time (the
    // one behind moves up and is looked at next), then start the first ones not started, so
    // that a place freed now is taken in this tick.
    for (size_t slot = 0; slot < entries_.size() && slot < size_t(kInquiriesAtOnce);) {
        Entry& entry = entries_[slot];
        if (!entry.started) {
            ++slot;
        } else if (entry.client->IsInquiryDone()) {
            Finish(slot, true);
        } else if (Clock::NominalMsSince(entry.client->AsyncStartedAt()) > kProbeLimitMs) {
            entry.client->CancelInquiryAsync();
            Finish(slot, false);
        } else {
            ++slot;
        }
    }
    for (size_t slot = 0; slot < entries_.size() && slot < size_t(kInquiriesAtOnce); ++slot) {
        Entry& entry = entries_[slot];
        if (entry.started) continue;
        entry.client->StartInquiryAsync(body_);
        entry.started = true;
        if (started_) started_(entry.id);
    }
    if (entries_.empty() && timerRunning_) {
        if (host_) host_->KillTimer(timer_);
        timerRunning_ = false;
    }
    inTick_ = false;
    return true;
}

void InquiryQueue::Finish(size_t slot, bool answered) {
    std::unique_ptr<CameraHttpClient> client = std::move(entries_[slot].client);
    const uint64_t id = entries_[slot].id;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot));
    const FormReply reply = answered ? client->AsyncReply() : FormReply{};
    if (done_) done_(id, *client, reply);
}

}  // namespace quor
