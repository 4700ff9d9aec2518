#include <algorithm>

#include "camera/CameraHttpClient.h"

namespace quor {

using enum UpgradeStatus;

namespace {

constexpr int64_t kRebootLimitMs = 20000;
constexpr int64_t kRestartPauseMs = 60000;
constexpr int kRestartPolls = 10;
constexpr int64_t kRestartPollPauseMs = 10000;
constexpr int kVerifyPolls = 20;
constexpr int64_t kVerifyInquiryLimitMs = 60000;
constexpr int64_t kVerifyShortPauseMs = 5000;
constexpr int64_t kVerifyWrongModelPauseMs = 500;
// A refused connection comes back at once; an attempt that ends without an answer sooner than
// this waits out the rest, so that twenty attempts span a camera's web server start-up.
constexpr int64_t kVerifyMinAttemptMs = 3000;
constexpr int64_t kEmergencyLookMs = 500;

}  // namespace

bool CameraHttpClient::CameraAnswered(const std::string& reply, bool keepAsLastReply) {
    if (reply.empty()) return false;
    if (keepAsLastReply) {
        {
            std::lock_guard<std::mutex> lock(textMutex_);
            lastReply_ = reply;
        }
        DetectPanTilt();
    }
    // A reply that names no model (an authentication demand, a web server's error page while
    // the camera starts) is not the camera answering for itself.
    if (ParseSystemReply(reply).model.empty()) return false;
    return CheckModelAndVersion(reply);
}

bool CameraHttpClient::RestartCamera() {
    if (!PassStepGate(CameraStep::Reboot)) return false;
    SendReboot(kRebootLimitMs);
    if (stepSentObserver_) stepSentObserver_(CameraStep::Reboot);
    if (!stop_.Pause(kRestartPauseMs)) return false;
    for (int attempt = 0; attempt < kRestartPolls; ++attempt) {
        if (CameraAnswered(Inquire("inq=system", kInquiryLimitMs).text, false)) return true;
        if (!stop_.Pause(kRestartPollPauseMs)) return false;
    }
    return false;
}

bool CameraHttpClient::VerifyAfterUpgrade(bool longPause) {
    if (!stop_.Pause(longPause ? int64_t{kVerifyDelaySeconds} * 1000 : kVerifyShortPauseMs)) {
        return false;
    }
    if (emergency_.load()) {
        // The emergency firmware cannot be asked while it writes the image: the camera is given
        // the whole overwrite time, the progress moving by the emergency step. Only its answer
        // afterwards tells whether the new firmware took, so it is then asked like any other
        // camera, after the short pause.
        StartTimer(CameraTimer::Overwrite, 1000);
        while (tickCount_.load() < kOverwriteTicks && !overwriteLimit_.load()) {
            if (!stop_.Pause(kEmergencyLookMs)) break;
        }
        StopTimer(CameraTimer::Overwrite);
        if (!stop_.Pause(kVerifyShortPauseMs)) return false;
    }
    StartTimer(CameraTimer::Overwrite, 1000);
    bool confirmed = false;
    for (int attempt = 0; attempt < kVerifyPolls && !overwriteLimit_.load(); ++attempt) {
        auto started = Clock::Now();
        std::string reply = Inquire("inq=system", kVerifyInquiryLimitMs).text;
        if (stop_.IsCancelled()) break;
        if (!CameraAnswered(reply, true)) {
            // Another model answering gets the short pause; no answer at all (nothing, or
            // nothing that names a model) waits out the rest of the attempt's minimum.
            bool otherModel = !ParseSystemReply(reply).model.empty();
            int64_t spent = Clock::NominalMsSince(started);
            int64_t pause = otherModel ? kVerifyWrongModelPauseMs
                                       : std::max<int64_t>(kVerifyMinAttemptMs - spent, 0);
            if (pause > 0 && !stop_.Pause(pause)) break;
            continue;
        }
        std::lock_guard<std::mutex> lock(textMutex_);
        if (expectedVersion_.empty()) {
            expectedVersion_ = newVersion_;
            confirmed = true;
        } else {
            confirmed = expectedVersion_ == newVersion_;
        }
        break;
    }
    StopTimer(CameraTimer::Overwrite);
    return confirmed;
}

bool CameraHttpClient::WaitForSearch() {
    SetStatus(kSearching);
    StartTimer(CameraTimer::Search, 1000);
    // The search ends with the tick that reaches the limit; should no tick come, the worker
    // ends it itself a minute later.
    searchWake_.Wait(int64_t{kSearchTicks + 60} * 1000);
    StopTimer(CameraTimer::Search);
    return !stop_.IsCancelled();
}

bool CameraHttpClient::WaitForReturn(const ReturnWait& wait) {
    if (!stop_.Pause(wait.pauseMs)) return false;
    if (wait.status) SetStatus(*wait.status);
    const Clock::TimePoint start = Clock::Now();
    StartTimer(CameraTimer::ReturnWait, wait.periodMs);
    bool back = false;
    for (bool first = true;; first = false) {
        // One inquiry per tick; ticks that come while an inquiry waits are one tick, as a
        // timer would give them. A tick that does not come is made up a second late.
        if (!(first && wait.askAtOnce)) returnWake_.Wait(wait.periodMs + 1000);
        if (stop_.IsCancelled()) break;
        const std::string reply = Inquire("inq=system", kInquiryLimitMs).text;
        if (stop_.IsCancelled()) break;
        if (CameraAnswered(reply, wait.keepReply)) {
            back = true;
            break;
        }
        AddProgress(wait.progressStep);
        if (Clock::NominalMsSince(start) / 1000 > wait.limitSeconds) break;
    }
    StopTimer(CameraTimer::ReturnWait);
    return back;
}

void CameraHttpClient::OnTick(CameraTimer timer) {
    if (timer == CameraTimer::Overwrite) {
        bool limit = false;
        {
            // Under the timer lock, so that a tick never counts towards a wait that has
            // already stopped its timer (and the next wait starts from a clean count).
            std::lock_guard<std::mutex> lock(timerMutex_);
            if (!overwriteTimerRunning_.load()) return;
            AddProgress(TickProgress());
            if (tickCount_.fetch_add(1) >= kOverwriteTicks) {
                // The camera has had its whole overwrite time: the worker ends its wait.
                overwriteTimerRunning_.store(false);
                overwriteLimit_.store(true);
                limit = true;
            }
        }
        if (limit) ticks_.Stop(static_cast<int>(CameraTimer::Overwrite));
        if (overwriteTickObserver_) overwriteTickObserver_();
    } else if (timer == CameraTimer::Search) {
        if (!searchTimerRunning_.load()) return;
        AddProgress(TickProgress());
        // The count goes on from the upload's overwrite ticks.
        if (tickCount_.fetch_add(1) >= kSearchTicks) {
            StopTimer(CameraTimer::Search);
            searchWake_.Set();
        }
    } else if (timer == CameraTimer::ReturnWait) {
        if (!returnTimerRunning_.load()) return;
        returnWake_.Set();
    }
}

}  // namespace quor
