#include <algorithm>
#include <ctime>

#include "camera/CameraHttpClient.h"
#include "camera/FactoryCredentials.h"

namespace quor {

using enum UpgradeStatus;

namespace {

constexpr const char* kVersionUpPath = "/command/versionup.cgi";
constexpr const char* kRestorePath = "/command/all-configuration.cgi";
constexpr const char* kRestorePresetPath = "/command/all-configuration-preset.cgi";
// The camera answers within this long of the last byte, and every later read as well.
constexpr int64_t kReceiveTimeoutMs = 60000;
// However slowly a camera reads, the body has gone out and the camera has answered within
// these limits, or the transfer ends as failed and a batch goes on with the next camera. A
// healthy camera takes seconds: the 9,216,000-byte firmware goes out in about 8 s even at
// 10 Mbit/s, and 30 minutes would carry it at 5 kB/s. Settings files are at most 4 MiB (a
// larger download is refused) and usually far smaller; 10 minutes would carry 4 MiB at 7 kB/s.
constexpr int64_t kFirmwareAnswerLimitMs = 30 * 60 * 1000;
constexpr int64_t kRestoreAnswerLimitMs = 10 * 60 * 1000;

}  // namespace

void CameraHttpClient::SetFirmware(const uint8_t* data, size_t size, std::string expectedVersion) {
    SetUploadData(data, size);
    std::lock_guard<std::mutex> lock(textMutex_);
    expectedVersion_ = std::move(expectedVersion);
}

void CameraHttpClient::SetUploadData(const uint8_t* data, size_t size) {
    uploadData_ = data;
    uploadSize_ = data ? size : 0;
}

std::atomic<bool>& CameraHttpClient::TimerFlag(CameraTimer timer) {
    if (timer == CameraTimer::Search) return searchTimerRunning_;
    if (timer == CameraTimer::ReturnWait) return returnTimerRunning_;
    return overwriteTimerRunning_;
}

void CameraHttpClient::StartTimer(CameraTimer timer, int64_t periodMs) {
    {
        std::lock_guard<std::mutex> lock(timerMutex_);
        if (timer == CameraTimer::Overwrite) {
            // Every overwrite wait counts its own ticks towards its own limit.
            tickCount_.store(0);
            overwriteLimit_.store(false);
        }
        TimerFlag(timer).store(true);
    }
    timerStarts_[static_cast<int>(timer)].fetch_add(1);
    ticks_.Start(static_cast<int>(timer), periodMs);
}

void CameraHttpClient::StopTimer(CameraTimer timer) {
    {
        std::lock_guard<std::mutex> lock(timerMutex_);
        TimerFlag(timer).store(false);
    }
    ticks_.Stop(static_cast<int>(timer));
}

int CameraHttpClient::TimerStarts(CameraTimer timer) const {
    return timerStarts_[static_cast<int>(timer)].load();
}

void CameraHttpClient::CloseUpload() {
    std::lock_guard<std::mutex> lock(uploadMutex_);
    if (upload_) upload_->Close();
}

void CameraHttpClient::AbortTransfers() {
    std::lock_guard<std::mutex> lock(uploadMutex_);
    if (upload_) upload_->Abort();
    if (backup_) backup_->AbortDownload();
}

// The multipart POST shared by the firmware upload and the restore. The body is written
// straight from the caller's bytes in 1,460-byte pieces, one progress step each; nothing is
// copied whole. The firmware upload keeps the connection open for the reply reader when it
// returns 0; the restore always closes it.
UploadResult CameraHttpClient::StreamBody(const std::string& path, bool restore) {
    MultipartFrame frame = BuildMultipartFrame(static_cast<int64_t>(std::time(nullptr)), restore);
    const BasicCredentials credentials = restore ? FactoryCredentials() : credentials_;
    const uint8_t* data = uploadData_;
    const size_t size = uploadSize_;
    const uint64_t total = frame.head.size() + size + frame.tail.size();

    if (!restore) {
        // Each upload maps the camera's steps afresh.
        std::lock_guard<std::mutex> lock(progressMutex_);
        streamProgress_ = StreamProgress{};
    }
    StreamedUpload* u = nullptr;
    {
        std::lock_guard<std::mutex> lock(uploadMutex_);
        upload_ = std::make_unique<StreamedUpload>();
        u = upload_.get();
    }
    auto fail = [&]() {
        CloseUpload();
        return UploadResult::NotSent;
    };
    if (stop_.IsCancelled()) return fail();
    if (u->Open(address_.Text(), path, kReceiveTimeoutMs,
                restore ? kRestoreAnswerLimitMs : kFirmwareAnswerLimitMs) != 0)
        return fail();
    for (const std::string& line : UploadHeaderLines(frame.boundary, total, credentials)) {
        u->AddHeaderLine(line);
    }
    if (u->Send(total) != 0) return fail();
    if (u->Write(frame.head.data(), frame.head.size()) != static_cast<long>(frame.head.size())) {
        return fail();
    }
    for (size_t offset = 0; offset < size;) {
        if (stop_.IsCancelled()) return fail();
        size_t piece = std::min(kUploadPieceSize, size - offset);
        long written = u->Write(data + offset, piece);
        if (written <= 0) return fail();
        offset += static_cast<size_t>(written);
        AddProgress(1);
    }
    if (u->Write(frame.tail.data(), frame.tail.size()) != static_cast<long>(frame.tail.size())) {
        return fail();
    }
    SetStatus(kOverwriting);

    // A camera running its emergency firmware gives no progress stream to wait for, but the
    // body must still reach it whole: the connection is closed only once every byte has gone
    // out and the camera has answered, closed the connection or stayed silent for the receive
    // time-out. A restore waits for the answer in any case: only the answer tells whether the
    // settings were taken.
    if (!restore && emergency_.load()) {
        u->EndRequest();
        const bool sent = u->BodySent();
        CloseUpload();
        return sent ? UploadResult::Sent : UploadResult::NotSent;
    }

    StartTimer(CameraTimer::Overwrite, 1000);
    const TransferOutcome answer = u->EndRequest();
    StopTimer(CameraTimer::Overwrite);
    const bool sent = u->BodySent();
    if (!restore) {
        // Any answer opens the progress stream, which the reply reader reads and closes.
        const UploadResult result = UploadResultOf(answer, sent);
        if (result != UploadResult::Sent) CloseUpload();
        return result;
    }
    CloseUpload();
    // Only a 2xx answer without an authentication demand means the camera took the settings:
    // a rejected restore must never count as done, since that deletes the saved file.
    return RestoreResultOf(answer, sent);
}

BasicCredentials CameraHttpClient::FactoryCredentials() {
    return BasicCredentials::FromToken(CurrentFactoryCredentials());
}

UploadResult CameraHttpClient::UploadFirmware() {
    // StreamBody returns once the camera answered, or the transfer ended without an answer.
    const UploadResult result = StreamBody(kVersionUpPath, false);
    if (stepSentObserver_) stepSentObserver_(CameraStep::Firmware);
    return result;
}

UploadResult CameraHttpClient::RestoreConfiguration() {
    return StreamBody(panTilt_.load() ? kRestorePresetPath : kRestorePath, true);
}

// Reads the camera's progress stream in small reads, so that each part is seen as it arrives,
// until the stream or the data ends, reading fails, the overwrite limit passes or the client
// goes away. The reads run on the worker itself: the connection is never touched by two
// threads, and every read returns within the receive time-out.
int CameraHttpClient::ReadUploadReply() {
    replyOk_.store(true);
    bool cutShortByLimit = false;
    if (emergency_.load()) {
        // Nothing is read; the overwrite ticks carry the progress towards 9800 over the
        // 1,800 ticks instead.
        progressStep_.store((9800 - Progress()) / kOverwriteTicks);
    } else {
        StreamedUpload* u = nullptr;
        {
            std::lock_guard<std::mutex> lock(uploadMutex_);
            u = upload_.get();
        }
        StartTimer(CameraTimer::Overwrite, 1000);
        const auto started = Clock::Now();
        const int64_t limitMs = int64_t{kOverwriteTicks} * 1000;
        std::string area;
        char buffer[kReplyReadSize];
        while (u && !stop_.IsCancelled()) {
            // The overwrite ticks or, should they not come, the clock end the wait.
            if (overwriteLimit_.load() || Clock::NominalMsSince(started) >= limitMs) {
                cutShortByLimit = true;
                break;
            }
            long n = u->ReadReply(buffer, sizeof buffer);
            if (n == -2) continue;  // nothing within the receive time-out: still writing
            if (n < 0) {
                // A read aborted because the client goes away is no failed read.
                if (!stop_.IsCancelled()) replyOk_.store(false);
                break;
            }
            if (n == 0) break;  // the camera closed the reply: nothing more will come
            area.append(buffer, static_cast<size_t>(n));
            if (ParseReplyStream(area) == 0) break;
        }
        StopTimer(CameraTimer::Overwrite);
    }
    CloseUpload();
    replyCutShort_.store(cutShortByLimit);
    // The limit ended this wait only; in batch use the sequence goes on to the verification,
    // which must not take the same limit for its own.
    overwriteLimit_.store(false);
    // A plan that ends the upgrade at the overwrite limit keeps the status.
    if (!(cutShortByLimit && plan_.replyLimitEnds)) SetStatus(kRebooting);
    replyDone_.store(true);
    return replyOk_.load() ? 1 : 0;
}

}  // namespace quor
