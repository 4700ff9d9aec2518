#include "camera/CameraHttpClient.h"

#include <algorithm>

namespace quor {

using enum UpgradeStatus;

namespace {

// How often a waiting request is looked at: often enough that a cancelled wait ends at once,
// seldom enough to cost nothing (nominal; a scaled clock shortens it with everything else).
constexpr int64_t kRequestPollMs = 20;

constexpr const char* kInquiryPath = "/command/inquiry.cgi";
constexpr const char* kMainPath = "/command/main.cgi";

}  // namespace

// The progress value the client moves: the page's bar in manual use, the row's counter in
// batch use. Positions stay within the scale, as a progress bar keeps them.
class CameraHttpClient::ProgressAdapter : public ProgressControl {
  public:
    ProgressAdapter(ProgressControl* bar, std::atomic<int>* counter)
        : bar_(bar), counter_(counter) {}
    int GetPos() const override {
        if (counter_) return counter_->load();
        return bar_ ? bar_->GetPos() : 0;
    }
    void SetPos(int pos) override {
        pos = std::clamp(pos, 0, kProgressMax);
        if (counter_) counter_->store(pos);
        if (bar_) bar_->SetPos(pos);
    }

  private:
    ProgressControl* bar_;
    std::atomic<int>* counter_;
};

CameraHttpClient::CameraHttpClient(int index, CameraAddress address, BasicCredentials credentials,
                                   std::vector<std::string> allowedModels,
                                   std::atomic<int>* batchCounter, BatchOptions batch)
    : index_(index),
      address_(std::move(address)),
      credentials_(std::move(credentials)),
      allowedModels_(std::move(allowedModels)),
      batchCounter_(batchCounter),
      batch_(std::move(batch)),
      serial_(batch_.serial) {}

CameraHttpClient::~CameraHttpClient() {
    Shutdown();
    worker_.StopAndJoin();
    CloseUpload();
    CancelInquiryAsync();
}

void CameraHttpClient::Shutdown() {
    // Every wait ends at once; requests under way are cancelled, and a transfer blocked on a
    // silent camera is aborted rather than waited out. The transfers look at the cancellation
    // after each new one is published, so one made after the abort is not started.
    stop_.Cancel();
    ticks_.Shutdown();
    searchWake_.Set();
    returnWake_.Set();
    AbortTransfers();
}

// ---- Transport ----------------------------------------------------------------------------

FormReply CameraHttpClient::RunRequest(const std::string& path, const std::string& body,
                                       int64_t limitMs) {
    // The request runs on a thread of its own so that the wait for it can be abandoned at its
    // limit or when the client goes away; abandoning cancels and joins it.
    AsyncFormRequest request;
    request.Start(address_.Text(), path, body, credentials_.HeaderLine());
    auto started = Clock::Now();
    while (!request.IsDone()) {
        if (Clock::NominalMsSince(started) >= limitMs || !stop_.Pause(kRequestPollMs)) {
            request.Cancel();
            FormReply ended;
            ended.outcome =
                stop_.IsCancelled() ? TransferOutcome::Aborted : TransferOutcome::TimedOut;
            ended.result = FormResultOf(ended.outcome);
            return ended;
        }
    }
    return request.Reply();
}

FormReply CameraHttpClient::Inquire(const std::string& body, int64_t limitMs) {
    return RunRequest(kInquiryPath, body, limitMs);
}

FormReply CameraHttpClient::SendReboot(int64_t limitMs) {
    return RunRequest(kMainPath, "System=reboot", limitMs);
}

void CameraHttpClient::StartInquiryAsync(const std::string& body) {
    std::lock_guard<std::mutex> lock(asyncMutex_);
    if (!async_) async_ = std::make_unique<AsyncFormRequest>();
    async_->Start(address_.Text(), kInquiryPath, body, credentials_.HeaderLine());
}

bool CameraHttpClient::IsInquiryDone() const {
    std::lock_guard<std::mutex> lock(asyncMutex_);
    return !async_ || async_->IsDone();
}

FormReply CameraHttpClient::AsyncReply() const {
    std::lock_guard<std::mutex> lock(asyncMutex_);
    return async_ ? async_->Reply() : FormReply{};
}

Clock::TimePoint CameraHttpClient::AsyncStartedAt() const {
    std::lock_guard<std::mutex> lock(asyncMutex_);
    return async_ ? async_->StartedAt() : Clock::TimePoint{};
}

void CameraHttpClient::CancelInquiryAsync() {
    std::lock_guard<std::mutex> lock(asyncMutex_);
    if (async_) async_->Cancel();
}

// ---- Inquiry and eligibility --------------------------------------------------------------

bool CameraHttpClient::CheckModelAndVersion(const std::string& reply) {
    SystemReply r = ParseSystemReply(reply);
    if (!ModelAllowed(r.model, allowedModels_)) return false;
    if (r.hasSoftVersion) {
        // The first reading sets the current version; later readings (the polls after the
        // upgrade) only the new one. A SoftVersion that ends the reply is read to its end.
        const std::string label = FirmwareVersion::FromReported(r.softVersion).Label();
        std::lock_guard<std::mutex> lock(textMutex_);
        if (!currentVersion_.empty()) {
            newVersion_ = label;
        } else if (r.softVersion == "emergency") {
            currentVersion_ = "unknown";
            emergency_.store(true);
        } else {
            currentVersion_ = label;
        }
        if (newVersion_.empty()) newVersion_ = label;
    }
    return true;
}

int CameraHttpClient::ParseIdentity(const std::string& reply, int& index, std::string& model,
                                    std::string& version, std::string& serial) {
    index = index_;
    if (!CheckModelAndVersion(reply)) return 0;
    SystemReply r = ParseSystemReply(reply);
    model = r.model;
    if (r.hasSoftVersion) version = r.softVersion == "emergency" ? "unknown" : r.softVersion;
    serial = r.serial;
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        serial_ = r.serial;
    }
    return r.model.empty() ? 0 : 1;
}

AdminCheck CameraHttpClient::CheckAdministrator(const FormReply& reply) const {
    return CheckAdministratorReply(reply, credentials_.Token());
}

std::string CameraHttpClient::ParseDocType(const std::string& reply) {
    std::string docType = ReplyValue(reply, "DocType=");
    std::lock_guard<std::mutex> lock(textMutex_);
    docType_ = docType;
    return docType;
}

bool CameraHttpClient::ParseMacAddress(const std::string& reply, int& index, std::string& mac) {
    index = index_;
    mac = MacAddressFromReply(reply);
    return !mac.empty();
}

int CameraHttpClient::DetectPanTilt() {
    std::lock_guard<std::mutex> lock(textMutex_);
    size_t pos = lastReply_.find("PanTiltFunc=1");
    if (pos == std::string::npos) return -1;
    panTilt_.store(true);
    return static_cast<int>(pos);
}

// ---- State --------------------------------------------------------------------------------

std::string CameraHttpClient::CurrentVersion() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return currentVersion_;
}

std::string CameraHttpClient::NewVersion() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return newVersion_;
}

std::string CameraHttpClient::ExpectedVersion() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return expectedVersion_;
}

std::string CameraHttpClient::LastReply() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return lastReply_;
}

std::string CameraHttpClient::DocType() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return docType_;
}

std::string CameraHttpClient::Serial() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return serial_;
}

int CameraHttpClient::Progress() const {
    std::lock_guard<std::mutex> lock(progressMutex_);
    return ProgressAdapter(progressControl_, batchCounter_).GetPos();
}

int CameraHttpClient::ParseReplyStream(std::string& area) {
    std::lock_guard<std::mutex> lock(progressMutex_);
    ProgressAdapter progress(progressControl_, batchCounter_);
    return ParseReplyStreamArea(area, streamProgress_, progress);
}

void CameraHttpClient::SetStatus(UpgradeStatus status) {
    UpgradeStatus previous = status_.exchange(status);
    if (previous != status && statusObserver_) statusObserver_(status);
}

void CameraHttpClient::AddProgress(int delta) {
    std::lock_guard<std::mutex> lock(progressMutex_);
    ProgressAdapter progress(progressControl_, batchCounter_);
    progress.SetPos(progress.GetPos() + delta);
}

void CameraHttpClient::SetProgress(int value) {
    std::lock_guard<std::mutex> lock(progressMutex_);
    ProgressAdapter(progressControl_, batchCounter_).SetPos(value);
}

int CameraHttpClient::TickProgress() const { return emergency_.load() ? progressStep_.load() : 5; }

}  // namespace quor
