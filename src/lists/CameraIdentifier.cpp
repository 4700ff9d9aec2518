#include "lists/CameraIdentifier.h"

#include "camera/CameraHttpClient.h"
#include "camera/CameraReplyParsing.h"
#include "lists/DetectedCameraList.h"
#include "platform/WindowHost.h"

namespace quor {

// One camera being asked.
struct CameraIdentifier::Inquiry {
    size_t index = 0;
    std::unique_ptr<CameraHttpClient> client;
};

CameraIdentity IdentityFromReply(CameraHttpClient& client, const std::string& reply) {
    CameraIdentity identity;
    if (reply.empty()) {
        identity.outcome = CameraIdentity::Outcome::NoAnswer;
        return identity;
    }
    if (reply == "401 Unauthorized") {
        identity.outcome = CameraIdentity::Outcome::LoginDemanded;
        return identity;
    }
    int index = 0;
    if (client.ParseIdentity(reply, index, identity.model, identity.version, identity.serial,
                             false)) {
        identity.outcome = CameraIdentity::Outcome::Identified;
    } else {
        identity.outcome = CameraIdentity::Outcome::WrongModel;
        identity.model = ReplyValue(reply, "ModelName=");
        identity.version.clear();
        identity.serial.clear();
    }
    return identity;
}

CameraIdentifier::CameraIdentifier(WindowHost* host, std::vector<std::string> modelNames)
    : host_(host), modelNames_(std::move(modelNames)) {}

CameraIdentifier::~CameraIdentifier() { Stop(); }

void CameraIdentifier::Stop() {
    if (timerSet_ && host_) host_->KillTimer(TIMER_IDENTIFY);
    timerSet_ = false;
    // Destroying a client cancels its inquiry at once, without waiting for the camera.
    running_.clear();
}

void CameraIdentifier::Start(const std::vector<CameraTarget>& targets) {
    Stop();
    targets_ = targets;
    results_.assign(targets.size(), CameraIdentity{});
    next_ = 0;
    done_ = 0;
    if (!targets_.empty() && host_) {
        host_->SetTimer(TIMER_IDENTIFY, kIdentifyPeriodMs);
        timerSet_ = true;
    }
}

void CameraIdentifier::Cancel() {
    Stop();
    for (size_t i = 0; i < results_.size(); ++i) {
        if (results_[i].outcome != CameraIdentity::Outcome::Pending) continue;
        results_[i].outcome = CameraIdentity::Outcome::Cancelled;
        ++done_;
        if (handler_) handler_(static_cast<int>(i));
    }
    next_ = targets_.size();
}

bool CameraIdentifier::IsDone() const { return done_ == static_cast<int>(targets_.size()); }

bool CameraIdentifier::OnTimer(uintptr_t id) {
    if (id != TIMER_IDENTIFY) return false;
    // Collect what has ended or run out of time first, so that its place is taken this tick.
    for (size_t slot = 0; slot < running_.size();) {
        CameraHttpClient& client = *running_[slot]->client;
        if (client.IsInquiryDone()) {
            Finish(slot, true);
        } else if (Clock::NominalMsSince(client.AsyncStartedAt()) > kProbeLimitMs) {
            client.CancelInquiryAsync();
            Finish(slot, false);
        } else {
            ++slot;
        }
    }
    while (running_.size() < static_cast<size_t>(kIdentifyAtOnce) && next_ < targets_.size()) {
        const CameraTarget& target = targets_[next_];
        auto inquiry = std::make_unique<Inquiry>();
        inquiry->index = next_;
        // The client's index offsets timer ids that an inquiry never sets; keep it in range. No
        // credentials, as the add-other list's probes: "inq=system" needs none.
        inquiry->client =
            std::make_unique<CameraHttpClient>(host_, static_cast<int>(next_ % 256), target.Host(),
                                               BasicCredentials(u"", u""), modelNames_);
        inquiry->client->StartInquiryAsync("inq=system");
        running_.push_back(std::move(inquiry));
        ++next_;
    }
    if (IsDone() && timerSet_) {
        if (host_) host_->KillTimer(TIMER_IDENTIFY);
        timerSet_ = false;
    }
    return true;
}

void CameraIdentifier::Finish(size_t slot, bool answered) {
    std::unique_ptr<Inquiry> inquiry = std::move(running_[slot]);
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(slot));
    const std::string reply = answered ? inquiry->client->AsyncReply().text : std::string();
    results_[inquiry->index] = IdentityFromReply(*inquiry->client, reply);
    ++done_;
    if (handler_) handler_(static_cast<int>(inquiry->index));
}

}  // namespace quor
