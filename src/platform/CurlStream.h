#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/CurlTransfer.h"

// A streamed exchange on a transfer thread of its own: the caller writes the request body in
// pieces and reads the reply body as it arrives. Both directions go through bounded buffers
// (a body never sits whole in memory), and both sides block on those buffers rather than poll.
// Close() ends the exchange at once, whatever the camera does, and joins the thread. Abort() ends
// it from any other thread without joining or freeing anything.

namespace quor {

class CurlStream {
  public:
    enum class Wait { Ready, Failed, TimedOut };

    CurlStream();
    ~CurlStream();  // Close()
    CurlStream(const CurlStream&) = delete;
    CurlStream& operator=(const CurlStream&) = delete;

    // Set-up before Start().
    CurlTransfer& Transfer() { return transfer_; }
    // The request has a body of exactly `total` bytes, fed by Write().
    void SetUploadTotal(uint64_t total);
    // Until the status line and headers arrive, and while request body bytes are still to go
    // out, silence longer than this (real time, from the last byte handed over, sent or
    // received) ends the exchange.
    void SetSilenceLimit(std::chrono::milliseconds limit) { silenceLimit_ = limit; }
    // What the overall deadline covers: the request until it is answered (every body byte
    // sent, status line and headers received), or the whole exchange, reply body included.
    enum class DeadlineCovers { Answer, Everything };
    // The exchange ends as timed out when what `covers` names is not done by `deadline`,
    // however the camera trickles. Any thread; takes effect at once.
    void SetDeadline(Clock::TimePoint deadline, DeadlineCovers covers);

    // Starts the transfer thread. False when the options could not be set.
    bool Start();

    // Upload side: waits until the connection is up (the first body bytes are asked for).
    Wait WaitForConnection(Clock::TimePoint deadline);
    // Hands body bytes over; blocks while the buffer is full. False when the exchange ended.
    bool Write(const char* data, size_t length);
    // No more body bytes will come (a short body ends the exchange as failed).
    void EndOfBody();

    // Waits for the final status line and headers.
    Wait WaitForHeaders(std::optional<Clock::TimePoint> deadline);
    // After EndOfBody: waits until the camera has answered (status line and headers) and every
    // body byte has gone out on the connection, or the exchange has ended, or nothing has moved
    // either way for the silence limit. Ready when the camera answered.
    Wait WaitForAnswer();
    // True when every body byte has gone out on the connection (not merely been handed over).
    bool BodySent() const;
    int Status() const;
    bool HasWwwAuthenticate() const;
    // Reply body: count > 0, 0 at its end, -1 when the exchange failed, -2 when nothing came
    // within `limit` (the exchange goes on).
    long Read(char* buffer, size_t length, std::chrono::milliseconds limit);
    // How the exchange failed: Ok while it has not (or once it ended well), Aborted once
    // Abort() or Close() was called.
    TransferOutcome Failure() const;

    // Ends the exchange from any thread, also while another thread waits in one of the calls
    // above: every wait returns its failure at once, and so does every later call. Joins
    // nothing and frees nothing; the owner still calls Close(). Safe to call any number of times.
    void Abort();
    // Ends the exchange and joins the thread (the owner's call). Safe to call twice.
    void Close();

  private:
    static size_t OnRead(char* buffer, size_t size, size_t count, void* self);
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
    void RunTransfer();

    CurlTransfer transfer_;
    std::thread thread_;
    std::chrono::milliseconds silenceLimit_{60000};
    std::optional<Clock::TimePoint> deadline_;  // under the mutex
    DeadlineCovers deadlineCovers_ = DeadlineCovers::Answer;

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // every state change wakes every waiter
    bool closing_ = false;
    bool finished_ = false;
    TransferOutcome failure_ = TransferOutcome::Ok;  // how the transfer ended, once finished_

    // Request body: a ring between Write() and libcurl's read callback.
    bool uploading_ = false;
    uint64_t uploadTotal_ = 0;
    uint64_t uploadHanded_ = 0;   // bytes passed to libcurl
    uint64_t uploadWritten_ = 0;  // bytes accepted by Write()
    uint64_t uploadSent_ = 0;     // bytes libcurl has sent on the connection
    bool endOfBody_ = false;
    bool connected_ = false;
    std::vector<char> ring_;
    size_t ringStart_ = 0;
    size_t ringSize_ = 0;
    size_t readerWants_ = 0;  // the read callback sleeps until this many bytes are ready
    bool writerWaiting_ = false;

    // Reply.
    int status_ = 0;
    bool wwwAuthenticate_ = false;
    bool headersDone_ = false;
    std::string reply_;
    size_t replyStart_ = 0;
    bool replyWriterWaiting_ = false;
    Clock::TimePoint lastActivity_{};
};

}  // namespace quor
