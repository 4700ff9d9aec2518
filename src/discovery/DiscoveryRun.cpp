#include "discovery/DiscoveryRun.h"

#include <utility>

namespace quor {

DiscoveryRun::DiscoveryRun(WindowHost& host, std::string destinationHost, uint16_t port)
    : host_(host), destinationHost_(std::move(destinationHost)), port_(port) {}

DiscoveryRun::~DiscoveryRun() { Stop(); }

void DiscoveryRun::Start(std::vector<std::string> acceptedModels) {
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
        host_.Post(WM_DISCOVERY_FAILURE, 0, 0);
    });
    client_->StartDiscovery(&state_);
    enquiryRepeat_ = 0;
    timerId_ = reinterpret_cast<uintptr_t>(client_.get());
    host_.SetTimer(timerId_, kPeriodMs);
    client_->SendEnquiry();
}

bool DiscoveryRun::OnTimer(uintptr_t id) {
    if (!client_ || id != timerId_) return false;
    if (enquiryRepeat_ == 0) {
        client_->SendEnquiry();
        ++enquiryRepeat_;
    } else {
        host_.KillTimer(timerId_);
        state_.RequestStop();
    }
    return true;
}

bool DiscoveryRun::OnMessage(unsigned message, uintptr_t, intptr_t) {
    if (message != WM_DISCOVERY_FAILURE) return false;
    DiscoveryFailure failure;
    {
        std::lock_guard<std::mutex> lock(failureMutex_);
        if (failures_.empty()) return true;
        failure = failures_.front();
        failures_.pop_front();
    }
    if (failureHandler_) failureHandler_(failure);
    return true;
}

void DiscoveryRun::Stop() {
    if (timerId_) host_.KillTimer(timerId_);
    state_.RequestStopAndWait();
    client_.reset();
    timerId_ = 0;
}

uintptr_t DiscoveryRun::TimerId() const { return client_ ? timerId_ : 0; }

}  // namespace quor
