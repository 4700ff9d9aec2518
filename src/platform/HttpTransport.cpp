/*
 * Carries the camera client's HTTP traffic over libcurl, through CurlTransfer and CurlStream. A
 * form POST goes PrepareForm, which points libcurl's callbacks at a FormExchange, then
 * CurlTransfer::Run, then TranslateForm, which turns what the callbacks saw into a FormReply;
 * PostForm does this on the caller's thread with a deadline, AsyncFormRequest on a thread of its
 * own. StreamedUpload and HttpDownload keep their CurlStream in a GuardedStream, whose mutex lets
 * Abort come from any thread while only the owner's thread makes and frees the stream. Uploads run
 * Open, AddHeaderLine, Send, Write, EndRequest, ReadReply, Close; downloads Open, Read, Close.
 */
#include "platform/HttpTransport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/CurlStream.h"
#include "platform/CurlTransfer.h"
#include "platform/PortNumber.h"

namespace quor {

namespace {

// The accept-type list that uploads announce, in this order, as one line.
const char* const kUploadAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*";

const char* const kUnauthorizedText = "401 Unauthorized";

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Removes any run of trailing CR and LF, so "X-A: 1" followed by CR LF comes back as "X-A: 1".
std::string StripLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// One form request: the reply body into a buffer of kReplyBufferSize bytes, and whether the
// reply carried a WWW-Authenticate header.
struct FormExchange {
    // libcurl reads the POST body straight from this string, so it must stay unchanged until the
    // transfer ends.
    std::string body;
    std::string reply;
    bool cut = false;
    // Reset at each status line, so a header seen on an interim or earlier reply does not count
    // for the final one.
    bool wwwAuthenticate = false;
    // Set at the blank line ending a head whose status is 200 or more, so the head of a 100
    // Continue does not count.
    bool headersDone = false;
    int status = 0;

    static size_t OnWrite(char* data, size_t size, size_t count, void* self) {
        auto* f = static_cast<FormExchange*>(self);
        size_t n = size * count;
        // With 5,000 bytes kept and 300 arriving, 120 are taken and 120 returned; libcurl treats a
        // count short of what it passed as an error and stops the transfer.
        size_t take = std::min(n, kReplyBufferSize - f->reply.size());
        f->reply.append(data, take);
        if (take < n) {
            // The buffer is full: the rest of the reply is not read (the short count ends it).
            f->cut = true;
            return take;
        }
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* f = static_cast<FormExchange*>(self);
        size_t n = size * count;
        std::string line(data, n);
        if (StartsWithNoCase(line, "HTTP/")) {
            size_t sp = line.find(' ');
            // The number after the first space: "HTTP/1.1 401 Unauthorized" gives 401, a line
            // without a space gives 0.
            f->status = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
            f->wwwAuthenticate = false;
        } else if (StartsWithNoCase(line, "WWW-Authenticate:")) {
            f->wwwAuthenticate = true;
        } else if (StripLineEnd(line).empty() && f->status >= 200) {
            f->headersDone = true;
        }
        return n;
    }
};

// Sets up a form POST: only the Authorization line is added; libcurl's own Content-Type,
// Accept and "Expect: 100-continue" lines are removed, as the camera expects none of them.
bool PrepareForm(CurlTransfer& t, FormExchange& f, const std::string& address,
                 const std::string& path, const std::string& authorizationLine) {
    if (!t.IsValid()) return false;
    // An address with a bad port is refused before any header or option is set.
    if (SplitHttpAddress(address).port == 0) return false;
    if (!authorizationLine.empty() && !t.Headers().Append(StripLineEnd(authorizationLine))) {
        return false;
    }
    // A header name with nothing after its colon makes libcurl drop its own line of that name.
    if (!t.Headers().Append("Content-Type:") || !t.Headers().Append("Accept:") ||
        !t.Headers().Append("Expect:")) {
        return false;
    }
    if (!t.SetCommon(CameraUrl(address, path))) return false;
    CURL* e = t.Easy();
    f.reply.reserve(kReplyBufferSize);
    bool ok = curl_easy_setopt(e, CURLOPT_POST, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_POSTFIELDS, f.body.data()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(f.body.size())) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &FormExchange::OnWrite) == CURLE_OK;
    // The callbacks get the FormExchange itself; RunForm keeps it on its stack across Run so that
    // it outlives the transfer.
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, &f) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &FormExchange::OnHeader) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_HEADERDATA, &f) == CURLE_OK;
    return ok;
}

// A form request's reply: its outcome in the tool's vocabulary and the text callers read.
FormReply TranslateForm(const CurlTransfer::Outcome& outcome, const FormExchange& f) {
    FormReply r;
    // Order of checks: an abort or passed limit stands unless the cut caused the early end; then a
    // complete final head with WWW-Authenticate gives Unauthorized; then a finished or
    // deliberately cut reply is classified by its status alone; anything else keeps libcurl's
    // outcome.
    const bool ended =
        outcome.result == TransferOutcome::Aborted || outcome.result == TransferOutcome::TimedOut;
    if (ended && !f.cut) {
        r.outcome = outcome.result;
    } else if (f.headersDone && f.wwwAuthenticate) {
        r.outcome = TransferOutcome::Unauthorized;
    } else if (outcome.result == TransferOutcome::Ok || f.cut) {
        // A reply cut at the buffer's size ends the transfer early, on purpose: it was read as
        // far as callers read it.
        r.outcome = TransferOutcomeFromAnswer(f.status, false);
    } else {
        r.outcome = outcome.result;
    }
    r.result = FormResultOf(r.outcome);
    if (r.outcome == TransferOutcome::Unauthorized) {
        r.text = kUnauthorizedText;
    } else if (r.result == FormResult::Read) {
        // Callers read the reply as a zero-terminated text.
        r.text = f.reply.substr(0, std::min(f.reply.find('\0'), f.reply.size()));
    }
    return r;
}

FormReply RunForm(CurlTransfer& t, const std::string& address, const std::string& path,
                  const std::string& body, const std::string& authorizationLine,
                  std::optional<Clock::TimePoint> deadline) {
    FormExchange f;
    f.body = body;
    if (!PrepareForm(t, f, address, path, authorizationLine)) {
        FormReply r;
        r.outcome = TransferOutcome::OpenFailed;
        r.result = FormResultOf(r.outcome);
        return r;
    }
    return TranslateForm(t.Run(deadline), f);
}

}  // namespace

HttpAddress SplitHttpAddress(const std::string& address) {
    HttpAddress a;
    size_t colon = address.find(':');
    if (colon == std::string::npos) {
        a.host = address;
        return a;
    }
    a.host = address.substr(0, colon);
    a.port = ParsePort(std::string_view(address).substr(colon + 1)).value_or(0);
    return a;
}

FormReply PostForm(const std::string& address, const std::string& path, const std::string& body,
                   const std::string& authorizationLine, int64_t limitMs) {
    // Runs on the caller's thread: the deadline ends the transfer, so nothing is left behind.
    CurlTransfer t;
    // The deadline is fixed once, here, and covers the whole exchange.
    return RunForm(t, address, path, body, authorizationLine, Clock::Now() + Clock::Real(limitMs));
}

// ---------------------------------------------------------------------------------------------

struct AsyncFormRequest::Impl {
    // Made fresh for each Start and used by the request thread through a raw pointer, so it is not
    // reset until that thread is joined.
    std::unique_ptr<CurlTransfer> transfer;
    std::thread thread;
    // Starts true so that IsDone is true before any Start.
    std::atomic<bool> done{true};
    mutable std::mutex mutex;
    FormReply reply;
    Clock::TimePoint startedAt{};
};

AsyncFormRequest::AsyncFormRequest() : impl_(std::make_unique<Impl>()) {}

AsyncFormRequest::~AsyncFormRequest() { Cancel(); }

void AsyncFormRequest::Start(const std::string& address, const std::string& path,
                             const std::string& body, const std::string& authorizationLine) {
    // The previous thread must have ended before its transfer is replaced and the reply cleared;
    // otherwise it could write into the new reply or use a freed transfer.
    Cancel();
    Impl& i = *impl_;
    {
        std::lock_guard<std::mutex> lock(i.mutex);
        i.reply = FormReply{};
        i.startedAt = Clock::Now();
    }
    i.transfer = std::make_unique<CurlTransfer>();
    // Cleared before the thread starts, so a poll right after Start never sees the previous
    // request's true.
    i.done = false;
    CurlTransfer* t = i.transfer.get();
    // The strings are captured by value, as the caller's may go away; i by reference, which holds
    // because the destructor's Cancel joins before Impl is freed.
    i.thread = std::thread([&i, t, address, path, body, authorizationLine] {
        // No deadline here: the caller times the request with StartedAt and ends it with Cancel.
        FormReply r = RunForm(*t, address, path, body, authorizationLine, std::nullopt);
        {
            std::lock_guard<std::mutex> lock(i.mutex);
            i.reply = std::move(r);
        }
        // Set only after the reply is stored, so once IsDone is true Reply gives this request's
        // reply.
        i.done = true;
    });
}

bool AsyncFormRequest::IsDone() const { return impl_->done.load(); }

FormReply AsyncFormRequest::Reply() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->reply;
}

Clock::TimePoint AsyncFormRequest::StartedAt() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->startedAt;
}

void AsyncFormRequest::Cancel() {
    Impl& i = *impl_;
    // Aborting before the join ends a blocked transfer; without it the join would wait for the
    // whole exchange.
    if (i.transfer) i.transfer->Abort();
    if (i.thread.joinable()) i.thread.join();
    i.transfer.reset();
    i.done = true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Owner and aborter of a stream: the stream pointer only changes under the mutex, so that
// Abort() from another thread never reaches a stream that Close() is freeing. Once aborted, no
// new stream is made.
struct GuardedStream {
    std::mutex mutex;
    std::unique_ptr<CurlStream> stream;  // written under the mutex, by the owner only
    bool aborted = false;

    // A new stream in place of none; nullptr once aborted.
    CurlStream* Make() {
        std::lock_guard<std::mutex> lock(mutex);
        // aborted is never cleared, so after one Abort every later Open on the owner fails.
        if (aborted) return nullptr;
        stream = std::make_unique<CurlStream>();
        return stream.get();
    }
    void Abort() {
        std::lock_guard<std::mutex> lock(mutex);
        aborted = true;
        if (stream) stream->Abort();
    }
    bool IsAborted() {
        std::lock_guard<std::mutex> lock(mutex);
        return aborted;
    }
    void Close() {
        std::unique_ptr<CurlStream> closing;
        {
            std::lock_guard<std::mutex> lock(mutex);
            closing = std::move(stream);
        }
        // Joined and freed outside the lock, so that an Abort meanwhile never waits for it.
        if (closing) closing->Close();
    }
};

}  // namespace

struct StreamedUpload::Impl {
    std::string url;
    int64_t receiveTimeoutMs = 60000;
    int64_t answerLimitMs = 0;
    std::vector<std::string> lines;
    GuardedStream guarded;
    // True after a successful Send until Close; it lets Write and EndRequest run and stops a
    // second Send.
    bool sent = false;

    // The owner's stream, read on the owner's thread (the only one that changes it).
    CurlStream* Stream() const { return guarded.stream.get(); }
};

StreamedUpload::StreamedUpload() : impl_(std::make_unique<Impl>()) {}

StreamedUpload::~StreamedUpload() { Close(); }

int StreamedUpload::Open(const std::string& address, const std::string& path,
                         int64_t receiveTimeoutMs, int64_t answerLimitMs) {
    // Closing first lets one object be opened again; header lines added before this call are
    // cleared below.
    Close();
    HttpAddress a = SplitHttpAddress(address);
    if (a.host.empty() || a.port == 0) return -1;
    impl_->url = CameraUrl(address, path);
    impl_->receiveTimeoutMs = receiveTimeoutMs;
    impl_->answerLimitMs = answerLimitMs;
    impl_->lines.clear();
    CurlStream* stream = impl_->guarded.Make();
    if (!stream) return -1;
    if (!stream->Transfer().IsValid()) {
        // The unusable stream is dropped so that Stream() is null and later calls fail.
        impl_->guarded.Close();
        return -1;
    }
    return 0;
}

void StreamedUpload::AddHeaderLine(const std::string& lineWithCrlf) {
    std::string line = StripLineEnd(lineWithCrlf);
    if (!line.empty()) impl_->lines.push_back(std::move(line));
}

int StreamedUpload::Send(uint64_t totalLength) {
    Impl& i = *impl_;
    CurlStream* stream = i.Stream();
    // A second Send before Close, or any Send after Abort, fails.
    if (!stream || i.sent || i.guarded.IsAborted()) return -1;
    CurlTransfer& t = stream->Transfer();
    // The accept list first, then the caller's lines in their order. libcurl adds its own
    // Content-Type and Content-Length only when the caller gave none (the length then from the
    // known total, never chunked); its "Expect: 100-continue" is always suppressed.
    bool ok = t.Headers().Append(kUploadAcceptLine);
    bool hasContentType = false;
    for (const std::string& line : i.lines) {
        ok = ok && t.Headers().Append(line);
        // Matched in any letter case; without such a line, the empty Content-Type appended below
        // takes libcurl's own out of the request.
        hasContentType = hasContentType || StartsWithNoCase(line, "Content-Type:");
    }
    if (!hasContentType) ok = ok && t.Headers().Append("Content-Type:");
    ok = ok && t.Headers().Append("Expect:");
    ok = ok && t.SetCommon(i.url);
    // The silence limit is the receive time-out; the optional answer limit runs from this call,
    // not from Open.
    stream->SetUploadTotal(totalLength);
    stream->SetSilenceLimit(Clock::Real(i.receiveTimeoutMs));
    if (i.answerLimitMs > 0) {
        stream->SetDeadline(Clock::Now() + Clock::Real(i.answerLimitMs),
                            CurlStream::DeadlineCovers::Answer);
    }
    // Close releases the stream, so later Write and EndRequest calls fail at once.
    if (!ok || !stream->Start()) {
        Close();
        return -1;
    }
    i.sent = true;
    if (totalLength == 0) return 0;
    auto deadline = Clock::Now() + Clock::Real(i.receiveTimeoutMs);
    // Write needs the connection, so Send waits for it, at most the receive time-out.
    if (stream->WaitForConnection(deadline) != CurlStream::Wait::Ready) {
        Close();
        return -1;
    }
    return 0;
}

long StreamedUpload::Write(const void* data, size_t length) {
    Impl& i = *impl_;
    CurlStream* stream = i.Stream();
    if (!stream || !i.sent) return -1;
    if (length == 0) return 0;
    // Either all length bytes are handed over or -1, never a partial count.
    if (!stream->Write(static_cast<const char*>(data), length)) return -1;
    return static_cast<long>(length);
}

TransferOutcome StreamedUpload::EndRequest() {
    Impl& i = *impl_;
    CurlStream* stream = i.Stream();
    // Called without a stream or before Send, this reports Aborted.
    if (!stream || !i.sent) return TransferOutcome::Aborted;
    stream->EndOfBody();
    // Ready gives an outcome from the status and the WWW-Authenticate flag; Failed falls through
    // to the stream's own failure.
    switch (stream->WaitForAnswer()) {
        case CurlStream::Wait::Ready:
            return TransferOutcomeFromAnswer(stream->Status(), stream->HasWwwAuthenticate());
        case CurlStream::Wait::TimedOut:
            return TransferOutcome::TimedOut;
        case CurlStream::Wait::Failed:
            break;
    }
    const TransferOutcome failure = stream->Failure();
    // A transfer that libcurl ended well without an answer had none to give.
    return failure == TransferOutcome::Ok ? TransferOutcome::ClosedEarly : failure;
}

bool StreamedUpload::BodySent() const {
    CurlStream* stream = impl_->Stream();
    return stream && stream->BodySent();
}

int StreamedUpload::StatusCode() const {
    CurlStream* stream = impl_->Stream();
    return stream ? stream->Status() : 0;
}

bool StreamedUpload::HasWwwAuthenticate() const {
    CurlStream* stream = impl_->Stream();
    return stream && stream->HasWwwAuthenticate();
}

long StreamedUpload::ReadReply(void* buffer, size_t length) {
    Impl& i = *impl_;
    CurlStream* stream = i.Stream();
    if (!stream) return -1;
    return stream->Read(static_cast<char*>(buffer), length, Clock::Real(i.receiveTimeoutMs));
}

void StreamedUpload::Close() {
    impl_->guarded.Close();
    impl_->sent = false;
}

void StreamedUpload::Abort() { impl_->guarded.Abort(); }

// ---------------------------------------------------------------------------------------------

struct HttpDownload::Impl {
    GuardedStream guarded;
    int64_t limitMs = 0;
    // Kept across calls and after Close, so Failure() still tells why Open or Read failed.
    TransferOutcome failure = TransferOutcome::Ok;

    CurlStream* Stream() const { return guarded.stream.get(); }
    // How the stream failed; a download aborted from another thread was cancelled.
    TransferOutcome StreamFailure(CurlStream* stream) {
        if (guarded.IsAborted()) return TransferOutcome::Aborted;
        const TransferOutcome f = stream ? stream->Failure() : TransferOutcome::Aborted;
        // A stream that ended without an error gave no answer, which counts as ClosedEarly.
        return f == TransferOutcome::Ok ? TransferOutcome::ClosedEarly : f;
    }
};

HttpDownload::HttpDownload() : impl_(std::make_unique<Impl>()) {}

HttpDownload::~HttpDownload() { Close(); }

bool HttpDownload::Open(const std::string& url, const std::string& authorizationLine,
                        int64_t limitMs, int64_t overallLimitMs) {
    Close();
    Impl& i = *impl_;
    i.failure = TransferOutcome::Ok;
    i.limitMs = limitMs;
    CurlStream* stream = i.guarded.Make();
    if (!stream) {
        i.failure = TransferOutcome::Aborted;
        return false;
    }
    CurlTransfer& t = stream->Transfer();
    bool ok = t.IsValid();
    if (ok && !authorizationLine.empty()) ok = t.Headers().Append(StripLineEnd(authorizationLine));
    // The tool writes "HTTP://"; libcurl takes the scheme in any case.
    ok = ok && t.SetCommon(url);
    ok = ok && curl_easy_setopt(t.Easy(), CURLOPT_HTTPGET, 1L) == CURLE_OK;
    // The same limit bounds the wait for headers below and each later Read.
    stream->SetSilenceLimit(Clock::Real(limitMs));
    if (overallLimitMs > 0) {
        stream->SetDeadline(Clock::Now() + Clock::Real(overallLimitMs),
                            CurlStream::DeadlineCovers::Everything);
    }
    if (!ok || !stream->Start()) {
        i.failure = TransferOutcome::OpenFailed;
        Close();
        return false;
    }
    CurlStream::Wait w = stream->WaitForHeaders(Clock::Now() + Clock::Real(limitMs));
    if (w != CurlStream::Wait::Ready) {
        i.failure =
            w == CurlStream::Wait::TimedOut ? TransferOutcome::TimedOut : i.StreamFailure(stream);
        // An abort during the wait reports Aborted whatever the wait returned.
        if (i.guarded.IsAborted()) i.failure = TransferOutcome::Aborted;
        Close();
        return false;
    }
    return true;
}

int HttpDownload::StatusCode() const {
    CurlStream* stream = impl_->Stream();
    return stream ? stream->Status() : 0;
}

long HttpDownload::Read(void* buffer, size_t length) {
    Impl& i = *impl_;
    CurlStream* stream = i.Stream();
    if (!stream) {
        // A failure already recorded is kept: after an Open that timed out, Read returns -1 and
        // Failure() stays TimedOut.
        if (i.failure == TransferOutcome::Ok) i.failure = TransferOutcome::Aborted;
        return -1;
    }
    long n = stream->Read(static_cast<char*>(buffer), length, Clock::Real(i.limitMs));
    // The stream's -2 is its time-out; Read reports it as -1 with TimedOut.
    if (n == -2) {
        i.failure = TransferOutcome::TimedOut;
        return -1;
    }
    if (n < 0) i.failure = i.StreamFailure(stream);
    return n;
}

TransferOutcome HttpDownload::Failure() const { return impl_->failure; }

void HttpDownload::Close() { impl_->guarded.Close(); }

void HttpDownload::Abort() { impl_->guarded.Abort(); }

}  // namespace quor
