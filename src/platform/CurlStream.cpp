#include "platform/CurlStream.h"

#include <algorithm>
#include <cstring>

namespace quor {

namespace {

// The request body ring: large enough that the transfer thread takes libcurl-sized blocks and
// the caller's small pieces rarely wait, small enough to prove nothing is held whole.
constexpr size_t kRingSize = 256 * 1024;
constexpr long kUploadBufferSize = 128 * 1024;
// The reply buffer: the transfer pauses (its write callback waits) while this much is unread.
constexpr size_t kReplyLimit = 64 * 1024;

bool StartsWithNoCase(const char* data, size_t size, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (size < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(data[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

CurlStream::CurlStream() = default;

CurlStream::~CurlStream() { Close(); }

void CurlStream::SetUploadTotal(uint64_t total) {
    uploading_ = true;
    uploadTotal_ = total;
    ring_.resize(kRingSize);
}

bool CurlStream::Start() {
    CURL* e = transfer_.Easy();
    if (!transfer_.IsValid()) return false;
    bool ok = curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlStream::OnHeader) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_HEADERDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlStream::OnWrite) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK;
    if (uploading_) {
        ok = ok && curl_easy_setopt(e, CURLOPT_POST, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(uploadTotal_)) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlStream::OnRead) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_READDATA, this) == CURLE_OK;
        curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
        // The progress callback tells how much of the body has really gone out, which is what
        // decides whether a body reached the camera whole.
        ok = ok &&
             curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlStream::OnProgress) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_XFERINFODATA, this) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    }
    if (!ok) return false;
    lastActivity_ = Clock::Now();
    thread_ = std::thread([this] { RunTransfer(); });
    return true;
}

void CurlStream::SetDeadline(Clock::TimePoint deadline, DeadlineCovers covers) {
    std::lock_guard<std::mutex> lock(mutex_);
    deadline_ = deadline;
    deadlineCovers_ = covers;
}

void CurlStream::RunTransfer() {
    // A camera that answers early and then stops reading the body, or that trickles, would
    // otherwise hold the exchange (and the camera's place in a batch) for ever.
    auto stuck = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::Now();
        const bool bodyGoing = uploading_ && uploadSent_ < uploadTotal_;
        const bool answered = headersDone_ && !bodyGoing;
        if (deadline_ && now >= *deadline_ &&
            (deadlineCovers_ == DeadlineCovers::Everything || !answered))
            return true;
        return !answered && now - lastActivity_ > silenceLimit_;
    };
    CurlTransfer::Outcome outcome = transfer_.Run(std::nullopt, stuck);
    curl_off_t sent = 0;
    const bool counted = uploading_ && curl_easy_getinfo(transfer_.Easy(), CURLINFO_SIZE_UPLOAD_T,
                                                         &sent) == CURLE_OK;
    std::lock_guard<std::mutex> lock(mutex_);
    if (counted && sent > 0) uploadSent_ = std::max(uploadSent_, static_cast<uint64_t>(sent));
    finished_ = true;
    // Whatever libcurl says of a transfer that Close() or Abort() ended, it was cancelled.
    failure_ = closing_ ? TransferOutcome::Aborted : outcome.result;
    changed_.notify_all();
}

size_t CurlStream::OnRead(char* buffer, size_t size, size_t count, void* self) {
    auto* s = static_cast<CurlStream*>(self);
    size_t room = size * count;
    std::unique_lock<std::mutex> lock(s->mutex_);
    if (!s->connected_) {
        s->connected_ = true;
        s->changed_.notify_all();
    }
    // Sleep until a libcurl-sized block (or the rest of the body) is ready, so that the caller's
    // small pieces cross between the threads in few hand-overs.
    uint64_t left = s->uploadTotal_ - s->uploadHanded_;
    s->readerWants_ = static_cast<size_t>(std::min<uint64_t>({room, left, kRingSize / 2}));
    s->changed_.wait(
        lock, [s] { return s->closing_ || s->ringSize_ >= s->readerWants_ || s->endOfBody_; });
    s->readerWants_ = 0;
    if (s->closing_ || (s->ringSize_ == 0 && s->endOfBody_)) return CURL_READFUNC_ABORT;
    size_t n = std::min(room, s->ringSize_);
    size_t first = std::min(n, kRingSize - s->ringStart_);
    std::memcpy(buffer, s->ring_.data() + s->ringStart_, first);
    std::memcpy(buffer + first, s->ring_.data(), n - first);
    s->ringStart_ = (s->ringStart_ + n) % kRingSize;
    s->ringSize_ -= n;
    s->uploadHanded_ += n;
    s->lastActivity_ = Clock::Now();
    if (s->writerWaiting_) s->changed_.notify_all();
    return n;
}

int CurlStream::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulNow) {
    auto* s = static_cast<CurlStream*>(self);
    if (ulNow <= 0) return 0;
    std::lock_guard<std::mutex> lock(s->mutex_);
    const auto sent = static_cast<uint64_t>(ulNow);
    if (sent > s->uploadSent_) {
        s->uploadSent_ = sent;
        s->lastActivity_ = Clock::Now();
        if (sent >= s->uploadTotal_) s->changed_.notify_all();
    }
    return 0;
}

size_t CurlStream::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<CurlStream*>(self);
    size_t n = size * count;
    std::lock_guard<std::mutex> lock(s->mutex_);
    s->lastActivity_ = Clock::Now();
    if (StartsWithNoCase(data, n, "http/")) {
        // A new status line (an interim 100 Continue is followed by the real one).
        const char* sp = static_cast<const char*>(std::memchr(data, ' ', n));
        s->status_ =
            sp ? std::atoi(std::string(sp + 1, static_cast<const char*>(data + n)).c_str()) : 0;
        s->wwwAuthenticate_ = false;
    } else if (StartsWithNoCase(data, n, "www-authenticate:")) {
        s->wwwAuthenticate_ = true;
    } else if ((n == 2 && data[0] == '\r') || (n == 1 && data[0] == '\n')) {
        if (s->status_ >= 200) {
            s->headersDone_ = true;
            s->changed_.notify_all();
        }
    }
    return n;
}

size_t CurlStream::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<CurlStream*>(self);
    size_t n = size * count;
    std::unique_lock<std::mutex> lock(s->mutex_);
    // A full buffer holds the transfer here until the reader catches up (or the stream closes).
    s->replyWriterWaiting_ = true;
    s->changed_.wait(
        lock, [s] { return s->closing_ || s->reply_.size() - s->replyStart_ < kReplyLimit; });
    s->replyWriterWaiting_ = false;
    if (s->closing_) return 0;
    if (s->replyStart_ > 0 && s->replyStart_ == s->reply_.size()) {
        s->reply_.clear();
        s->replyStart_ = 0;
    } else if (s->replyStart_ > kReplyLimit) {
        s->reply_.erase(0, s->replyStart_);
        s->replyStart_ = 0;
    }
    s->reply_.append(data, n);
    s->lastActivity_ = Clock::Now();
    s->changed_.notify_all();
    return n;
}

CurlStream::Wait CurlStream::WaitForConnection(Clock::TimePoint deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool ready = changed_.wait_until(
        lock, deadline, [this] { return closing_ || connected_ || headersDone_ || finished_; });
    if (!ready) return Wait::TimedOut;
    if (closing_) return Wait::Failed;
    return connected_ || headersDone_ ? Wait::Ready : Wait::Failed;
}

bool CurlStream::Write(const char* data, size_t length) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (uploadWritten_ + length > uploadTotal_) return false;  // more than the announced total
    while (length > 0) {
        writerWaiting_ = true;
        changed_.wait(lock, [this] { return closing_ || finished_ || ringSize_ < kRingSize; });
        writerWaiting_ = false;
        if (closing_ || finished_) return false;
        size_t n = std::min(length, kRingSize - ringSize_);
        size_t end = (ringStart_ + ringSize_) % kRingSize;
        size_t first = std::min(n, kRingSize - end);
        std::memcpy(ring_.data() + end, data, first);
        std::memcpy(ring_.data(), data + first, n - first);
        ringSize_ += n;
        uploadWritten_ += n;
        data += n;
        length -= n;
        if (readerWants_ > 0 && ringSize_ >= readerWants_) changed_.notify_all();
    }
    return true;
}

void CurlStream::EndOfBody() {
    std::lock_guard<std::mutex> lock(mutex_);
    endOfBody_ = true;
    changed_.notify_all();
}

CurlStream::Wait CurlStream::WaitForHeaders(std::optional<Clock::TimePoint> deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto done = [this] { return closing_ || headersDone_ || finished_; };
    if (deadline) {
        if (!changed_.wait_until(lock, *deadline, done)) return Wait::TimedOut;
    } else {
        changed_.wait(lock, done);
    }
    if (closing_) return Wait::Failed;
    if (headersDone_) return Wait::Ready;
    return failure_ == TransferOutcome::TimedOut ? Wait::TimedOut : Wait::Failed;
}

CurlStream::Wait CurlStream::WaitForAnswer() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (closing_) return Wait::Failed;
        const bool delivered = !uploading_ || uploadSent_ >= uploadTotal_;
        // An answer that comes while the body is still going out does not end the wait: closing
        // then would cut the body short.
        if (finished_ || (headersDone_ && delivered)) {
            if (headersDone_) return Wait::Ready;
            return failure_ == TransferOutcome::TimedOut ? Wait::TimedOut : Wait::Failed;
        }
        const Clock::TimePoint until = lastActivity_ + silenceLimit_;
        if (Clock::Now() >= until) return headersDone_ ? Wait::Ready : Wait::TimedOut;
        changed_.wait_until(lock, until);
    }
}

bool CurlStream::BodySent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploading_ && uploadSent_ >= uploadTotal_;
}

int CurlStream::Status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

bool CurlStream::HasWwwAuthenticate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wwwAuthenticate_;
}

long CurlStream::Read(char* buffer, size_t length, std::chrono::milliseconds limit) {
    if (length == 0) return 0;
    std::unique_lock<std::mutex> lock(mutex_);
    bool ready = changed_.wait_for(
        lock, limit, [this] { return closing_ || finished_ || reply_.size() > replyStart_; });
    // An ended exchange gives nothing more, not even what it had buffered.
    if (closing_) return -1;
    size_t available = reply_.size() - replyStart_;
    if (available > 0) {
        size_t n = std::min(length, available);
        std::memcpy(buffer, reply_.data() + replyStart_, n);
        replyStart_ += n;
        if (replyWriterWaiting_) changed_.notify_all();
        return static_cast<long>(n);
    }
    if (!ready) return -2;
    if (closing_ || failure_ != TransferOutcome::Ok) return -1;
    return 0;
}

TransferOutcome CurlStream::Failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return TransferOutcome::Aborted;
    return failure_;
}

void CurlStream::Abort() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    // Wakes the caller's waits and the transfer thread's callbacks, then its poll.
    changed_.notify_all();
    transfer_.Abort();
}

void CurlStream::Close() {
    Abort();
    if (thread_.joinable()) thread_.join();
}

}  // namespace quor
