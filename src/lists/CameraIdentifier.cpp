/*
 * Identifies a list of cameras by one "inq=system" inquiry each. Start clears the queue and the
 * results and queues one client per target, keyed by the target's index. The queue's done handler
 * calls Finish, which stores IdentityFromReply's reading at that index, counts it in done_ and
 * tells the handler. Cancel gives every still-pending camera Cancelled, so done_ still reaches the
 * number of targets. The handler should be set before Start so it hears every outcome.
 */
#include "lists/CameraIdentifier.h"

#include "camera/CameraHttpClient.h"
#include "camera/CameraReplyParsing.h"
#include "platform/WindowHost.h"

namespace quor {

CameraIdentity IdentityFromReply(CameraHttpClient& client, const FormReply& reply) {
    CameraIdentity identity;
    // The login demand is checked before the empty text, so a refusal is never read as no answer.
    if (reply.Unauthorized()) {
        identity.outcome = CameraIdentity::Outcome::LoginDemanded;
        return identity;
    }
    if (reply.text.empty()) {
        identity.outcome = CameraIdentity::Outcome::NoAnswer;
        return identity;
    }
    int index = 0;
    if (client.ParseIdentity(reply.text, index, identity.model, identity.version,
                             identity.serial)) {
        identity.outcome = CameraIdentity::Outcome::Identified;
    } else {
        // The failed parse may have filled some fields, so version and serial are cleared and the
        // model is taken from the reply's "ModelName=" value instead.
        identity.outcome = CameraIdentity::Outcome::WrongModel;
        identity.model = ReplyValue(reply.text, "ModelName=");
        identity.version.clear();
        identity.serial.clear();
    }
    return identity;
}

CameraIdentifier::CameraIdentifier(WindowHost* host, std::vector<std::string> modelNames)
    : modelNames_(std::move(modelNames)),
      inquiries_(host, WindowTimer::Identify, kIdentifyPeriodMs, "inq=system") {
    // The handler captures `this`. inquiries_ is declared last, so it is destroyed first, before
    // results_ and handler_, which Finish uses.
    inquiries_.SetDoneHandler([this](uint64_t index, CameraHttpClient& client,
                                     const FormReply& reply) { Finish(index, client, reply); });
}

CameraIdentifier::~CameraIdentifier() = default;

void CameraIdentifier::Start(const std::vector<CameraTarget>& targets) {
    // Earlier inquiries end before results_ is resized, because Finish writes results_ at the
    // queue key.
    inquiries_.Clear();
    results_.assign(targets.size(), CameraIdentity{});
    // With no targets done_ equals the size 0, so IsDone is true at once.
    done_ = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        // No credentials, as the add-other list's probes: "inq=system" needs none.
        inquiries_.Add(i, std::make_unique<CameraHttpClient>(
                              static_cast<int>(i), targets[i].Host(),
                              BasicCredentials::FromNameAndPassword(u"", u""), modelNames_));
    }
}

void CameraIdentifier::Cancel() {
    inquiries_.Clear();
    for (size_t i = 0; i < results_.size(); ++i) {
        // Only pending cameras change, so each camera is counted in done_ once.
        if (results_[i].outcome != CameraIdentity::Outcome::Pending) continue;
        results_[i].outcome = CameraIdentity::Outcome::Cancelled;
        ++done_;
        if (handler_) handler_(static_cast<int>(i));
    }
}

bool CameraIdentifier::IsDone() const { return done_ == static_cast<int>(results_.size()); }

bool CameraIdentifier::OnTimer(WindowTimer id) { return inquiries_.OnTimer(id); }

void CameraIdentifier::Finish(uint64_t index, CameraHttpClient& client, const FormReply& reply) {
    results_[index] = IdentityFromReply(client, reply);
    ++done_;
    if (handler_) handler_(static_cast<int>(index));
}

}  // namespace quor
