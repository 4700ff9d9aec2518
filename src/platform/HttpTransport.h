#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/TransferOutcome.h"

// The HTTP layer on libcurl: exactly what the camera client needs and no more.
// Addresses are camera addresses as the tool writes them: dotted IPv4, optionally ":" + port.
// Every wait limit is nominal milliseconds through quor::Clock. No thread started here outlives
// the object that started it: a passed limit cancels the transfer and joins its thread.

namespace quor {

// Host and port of a camera address: the text before the first ":" and the port after it, or
// port 80 when there is no ":". A text after the ":" that is not a port from 1 to 65535 gives
// port 0: no request is made to such an address (it fails as not opened).
struct HttpAddress {
    std::string host;
    int port = 80;
};
HttpAddress SplitHttpAddress(const std::string& address);

constexpr size_t kReplyBufferSize = 5120;
constexpr const char* kUserAgent = "ZEB Upgrade Tool";

// Outcome of a form request. `outcome` says how the exchange ended and `result` what it came
// to; callers decide on these, never on the text. `text` is the reply as the tool keeps and
// shows it: the first 5,120 bytes of the reply body up to its first zero byte;
// "401 Unauthorized" when the reply carried a WWW-Authenticate header (whatever its status
// line); empty on silence, refusal, failure or a passed limit.
struct FormReply {
    TransferOutcome outcome = TransferOutcome::OpenFailed;
    FormResult result = FormResult::NotOpened;
    std::string text;

    // The camera demanded authentication.
    bool Unauthorized() const { return outcome == TransferOutcome::Unauthorized; }
};

// Blocking form POST (inquiry, reboot). Sends only the given Authorization line (no line end)
// besides what HTTP/1.1 requires: no Content-Type, no "Expect: 100-continue", user agent
// "ZEB Upgrade Tool". Returns when the reply is read, or when `limitMs` passes (the request is
// then cancelled and its thread joined before returning).
FormReply PostForm(const std::string& address, const std::string& path, const std::string& body,
                   const std::string& authorizationLine, int64_t limitMs);

// The same POST on a thread of its own, polled for its end. Destroying it cancels and joins.
class AsyncFormRequest {
  public:
    AsyncFormRequest();
    ~AsyncFormRequest();
    AsyncFormRequest(const AsyncFormRequest&) = delete;
    AsyncFormRequest& operator=(const AsyncFormRequest&) = delete;

    // Starts the request; a request still running is cancelled and joined first.
    void Start(const std::string& address, const std::string& path, const std::string& body,
               const std::string& authorizationLine);
    // True once the request thread has ended (also true before any Start).
    bool IsDone() const;
    // The reply; meaningful once IsDone().
    FormReply Reply() const;
    // When the running request was started (for the caller's own time limit).
    Clock::TimePoint StartedAt() const;
    // Cancels a running request and joins its thread.
    void Cancel();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A streamed multipart upload in its phases: Open, header lines in order, Send with the known
// total, Write pieces, EndRequest (waits for the camera's answer), then ReadReply in small reads.
// Only the header lines given are sent, in the order given, after the request line, Host and
// the user agent; the accept-type list of uploads is sent as one Accept line. Nothing is copied
// whole: each Write hands its bytes straight to the connection.
class StreamedUpload {
  public:
    StreamedUpload();
    ~StreamedUpload();  // cancels and joins
    StreamedUpload(const StreamedUpload&) = delete;
    StreamedUpload& operator=(const StreamedUpload&) = delete;

    // Prepares a POST to `path`; the reply must start within `receiveTimeoutMs` of the last
    // byte sent and every later read within the same limit, and nothing may stand still for
    // that long while body bytes are still to go out. With `answerLimitMs` (> 0), the whole
    // body must have gone out and the answer's headers arrived within that long of Send(),
    // however slowly the camera reads; the reply body read afterwards is not bound by it.
    // 0 or -1.
    int Open(const std::string& address, const std::string& path, int64_t receiveTimeoutMs,
             int64_t answerLimitMs = 0);
    // One header line, ending in CRLF, added in call order.
    void AddHeaderLine(const std::string& lineWithCrlf);
    // Connects and sends the request head; the body is exactly `totalLength` bytes. 0 or -1.
    int Send(uint64_t totalLength);
    // Writes body bytes; blocks until the connection took them. Returns the count written
    // (equal to `length`) or -1 when the connection failed.
    long Write(const void* data, size_t length);
    // Ends the body and waits for the camera's answer (status line and headers) and for every
    // body byte to go out on the connection, so that closing afterwards never cuts the body
    // short. The answer's outcome (Ok, HttpStatus, Unauthorized), or how the exchange failed:
    // the camera dropped the connection, stayed silent past the receive time-out, or the
    // upload was aborted.
    TransferOutcome EndRequest();
    // True when every body byte has gone out on the connection (after EndRequest).
    bool BodySent() const;
    int StatusCode() const;           // after a successful EndRequest
    bool HasWwwAuthenticate() const;  // after a successful EndRequest
    // Reads up to `length` bytes of the reply body. Returns the count (> 0), 0 at the end of
    // the reply, -1 on failure, -2 when no byte came within the receive time-out.
    long ReadReply(void* buffer, size_t length);
    // Cancels whatever is under way, joins, and releases the connection. Safe to call twice.
    // The owner's call, on the thread that makes the calls above.
    void Close();
    // Ends the upload from any thread, also while another thread is blocked in Send, Write,
    // EndRequest or ReadReply: those return their failure (-1, -1, false, -1) at once, and so
    // does every later call on this object, Open included. Frees nothing and joins nothing: the
    // owner still calls Close() (or destroys the object) on its own thread.
    void Abort();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A GET download read in chunks (the configuration file), with one Authorization line.
class HttpDownload {
  public:
    HttpDownload();
    ~HttpDownload();  // cancels and joins
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // Starts "GET url" ("HTTP://host[:port]/path") and waits for the status line and headers,
    // at most `limitMs`; every later read waits at most as long. With `overallLimitMs` (> 0) the
    // whole download ends within that long of Open, however the camera trickles: a later Read
    // fails as timed out. False when no answer came; Failure() says why.
    bool Open(const std::string& url, const std::string& authorizationLine, int64_t limitMs,
              int64_t overallLimitMs = 0);
    int StatusCode() const;
    // Reads up to `length` bytes: the count, 0 at the end, -1 on failure (see Failure()).
    long Read(void* buffer, size_t length);
    // Why the last Open or Read failed; Ok when it did not.
    TransferOutcome Failure() const;
    // The owner's call, on the thread that makes the calls above.
    void Close();
    // Ends the download from any thread, also while another thread is blocked in Open or Read:
    // Open returns false and Read -1 at once, and so does every later call on this object.
    // Frees nothing and joins nothing: the owner still calls Close() (or destroys the object).
    void Abort();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quor
