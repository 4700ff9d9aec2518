#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lists/CameraEntry.h"
#include "lists/InquiryQueue.h"
#include "platform/WindowHost.h"

namespace quor {

class CameraHttpClient;

// The tick of the identification: starts and collects the inquiries, two at a time.
constexpr int64_t kIdentifyPeriodMs = 100;

// What one camera said about itself.
struct CameraIdentity {
    enum class Outcome {
        Pending,        // not asked yet, or its inquiry runs
        Identified,     // one of the tool's models: model, version and serial are set
        NoAnswer,       // silence, refusal or time-out
        LoginDemanded,  // it asked for a login to say what it is: none of the tool's models does
        WrongModel,     // it answered, but not as a model this tool upgrades (model may be empty)
        Cancelled,      // the identification was stopped before this camera had answered
    };
    Outcome outcome = Outcome::Pending;
    std::string model;
    std::string version;  // without "ver"; "unknown" for a camera on its emergency firmware
    std::string serial;
};

// Identifies the cameras of a list before their batch: a camera read from a list is known only
// by its address, while the batch needs its model, version and serial, as discovery gives them
// in the wizard. One "inq=system" per camera through an inquiry queue, as the add-other list
// probes its rows (at most two at a time, each given as long); the reply is read with the
// client's ParseIdentity, as that list reads its probes. Like those probes it carries no
// credentials: an address in a list may be anything, and the administrator's password goes only to
// a camera that answered as one of the tool's models (the batch's own checks then ask it for the
// administrator).
//
// Threads: every call on the owner's thread, which also hands WindowTimer::Identify to OnTimer. The
// inquiries run on threads of their own; Cancel() and the destructor end them at once.
class CameraIdentifier {
  public:
    CameraIdentifier(WindowHost* host, std::vector<std::string> modelNames);
    ~CameraIdentifier();
    CameraIdentifier(const CameraIdentifier&) = delete;
    CameraIdentifier& operator=(const CameraIdentifier&) = delete;

    // Identifies `targets` (their address and port) and sets the tick timer.
    // Starts over when called again.
    void Start(const std::vector<CameraTarget>& targets);
    // Ends every inquiry at once; the cameras not identified yet become Cancelled.
    void Cancel();
    // The tick; false for ids that are not the identification's.
    bool OnTimer(WindowTimer id);
    // True once every camera has its outcome (at once for an empty list).
    bool IsDone() const;
    const std::vector<CameraIdentity>& Results() const { return results_; }
    // Called on the owner's thread each time a camera gets its outcome, with its index.
    void SetHandler(std::function<void(int index)> handler) { handler_ = std::move(handler); }

  private:
    void Finish(uint64_t index, CameraHttpClient& client, const FormReply& reply);

    const std::vector<std::string> modelNames_;
    std::vector<CameraIdentity> results_;
    int done_ = 0;
    std::function<void(int)> handler_;
    InquiryQueue inquiries_;  // keyed by the target's index
};

// The outcome of one "inq=system" reply as `client` reads it: an empty reply is no answer, the
// authentication demand LoginDemanded, a reply that ParseIdentity refuses a wrong model
// (with the model it named, if any).
CameraIdentity IdentityFromReply(CameraHttpClient& client, const FormReply& reply);

}  // namespace quor
