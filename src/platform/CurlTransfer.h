#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/CurlHandles.h"
#include "platform/TransferOutcome.h"

// One HTTP exchange on libcurl's multi interface, run by whichever thread calls Run(). Waiting in
// curl_multi_poll rather than curl_easy_perform lets another thread end the exchange at once
// (Abort wakes the poll), and lets the runner apply limits of the tool's own.

namespace quor {

class CurlTransfer {
  public:
    // How Run() ended: the outcome, and libcurl's own code when libcurl ended the transfer.
    struct Outcome {
        TransferOutcome result = TransferOutcome::Ok;
        CURLcode code = CURLE_OK;
    };

    CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // False when libcurl could not create its handles.
    bool IsValid() const { return static_cast<bool>(easy_) && static_cast<bool>(multi_); }
    CURL* Easy() const { return easy_.get(); }
    CurlHeaderList& Headers() { return headers_; }

    // Options every camera request shares: URL, HTTP/1.1, our user agent, no proxy (camera
    // addresses are local), no signals, the header list. False when an option was refused.
    bool SetCommon(const std::string& url);

    // Runs the exchange until libcurl ends it, Abort() is called (Aborted), `deadline` passes
    // (TimedOut), or `stopCheck` (asked between polls, at least every `checkPeriod`) returns
    // true: the caller's sign of a camera gone silent (TimedOut).
    Outcome Run(std::optional<Clock::TimePoint> deadline = std::nullopt,
                const std::function<bool()>& stopCheck = nullptr,
                std::chrono::milliseconds checkPeriod = std::chrono::milliseconds(20));

    // Ends a Run() in progress on another thread as soon as it looks (thread-safe).
    void Abort();
    bool IsAborted() const { return aborted_.load(); }

  private:
    CurlEasy easy_;
    CurlMulti multi_;
    CurlHeaderList headers_;
    std::atomic<bool> aborted_{false};
};

// "http://host:port/path" for a camera address as the tool writes it.
std::string CameraUrl(const std::string& address, const std::string& path);

}  // namespace quor
