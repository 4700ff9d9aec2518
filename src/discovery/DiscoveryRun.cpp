/*
 * Runs one discovery on a window host. Start points the client at the shared state, sends the
 * first enquiry and sets the timer. OnTimer sends the enquiry again once, then asks the receiver
 * to stop. Stop waits for the receiver before it closes the client. A failure from the receiver's
 * thread is queued under failureMutex_, and each posted TellFailure hands exactly one of them to
 * the owner on the host's thread.
 */
#include "discovery/DiscoveryRun.h"

#include <utility>

namespace quor {

DiscoveryRun::DiscoveryRun(WindowHost& host, std::string destinationHost, uint16_t port)
    : host_(host), destinationHost_(std::move(destinationHost)), port_(port) {}

DiscoveryRun::~DiscoveryRun() { Stop(); }

void DiscoveryRun::Start(std::vector<std::string> acceptedModels) {
    // started_ is never cleared, not even by Stop, so a stopped run cannot be started again.
    if (started_) return;
    started_ = true;
    state_.SetAcceptedModels(std::move(acceptedModels));
    client_ = std::make_unique<DiscoveryClient>(destinationHost_, port_);
    client_->SetConsole(console_);
    client_->SetInterface(interfaceName_);
    // Reported on the receiver's thread (or here, for a socket that cannot be set up): the
    // host's thread tells the owner, never the receiver, which the owner may be waiting for.
    client_->SetFailureHandler([this](const DiscoveryFailure& failure) {
        {
            std::lock_guard<std::mutex> lock(failureMutex_);
            failures_.push_back(failure);
        }
        host_.Post([this] { TellFailure(); });
    });
    client_->StartDiscovery(&state_);
    // 0 means the next tick sends the enquiry again; once it is 1, the tick after that ends the
    // run.
    enquiryRepeat_ = 0;
    timerSet_ = true;
    host_.SetTimer(kTimer, kPeriodMs);
    client_->SendEnquiry();
}

bool DiscoveryRun::OnTimer(WindowTimer id) {
    if (!client_ || id != kTimer) return false;
    if (enquiryRepeat_ == 0) {
        client_->SendEnquiry();
        ++enquiryRepeat_;
    } else {
        host_.KillTimer(kTimer);
        state_.RequestStop();
    }
    return true;
}

void DiscoveryRun::TellFailure() {
    DiscoveryFailure failure;
    {
        std::lock_guard<std::mutex> lock(failureMutex_);
        if (failures_.empty()) return;
        // Failures go out oldest first, one per post.
        failure = failures_.front();
        failures_.pop_front();
    }
    if (failureHandler_) failureHandler_(failure);
}

void DiscoveryRun::Stop() {
    if (timerSet_) host_.KillTimer(kTimer);
    // The wait comes before client_ is reset, so the client is destroyed only once the receiver
    // has ended.
    state_.RequestStopAndWait();
    client_.reset();
    timerSet_ = false;
}

}  // namespace quor
