/*
 * Runs one HTTP exchange on an easy handle attached to its own multi handle. The loop performs
 * transfer work and ends on libcurl's finish, an abort flag, a deadline or the caller's stop
 * check. Between steps it sleeps in a poll that Abort() can wake from another thread. SetCommon
 * sets the shared options before Run(). Run() sets the header list again, since lines may be added
 * in between.
 */
#include "platform/CurlTransfer.h"

#include <algorithm>

#include "platform/HttpTransport.h"

namespace quor {

CurlTransfer::CurlTransfer() = default;

bool CurlTransfer::SetCommon(const std::string& url) {
    if (!IsValid()) return false;
    CURL* e = easy_.get();
    bool ok = curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
    // Cameras sit on the local segment: a proxy from the environment must not be used.
    ok = ok && curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // Each exchange gets a fresh connection, not one left open by an earlier exchange.
    ok = ok && curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_.get()) == CURLE_OK;
    return ok;
}

CurlTransfer::Outcome CurlTransfer::Run(std::optional<Clock::TimePoint> deadline,
                                        const std::function<bool()>& stopCheck,
                                        std::chrono::milliseconds checkPeriod) {
    Outcome outcome;
    // Only exits decided by libcurl record a CURLcode; abort, deadline and stop-check exits leave
    // code at CURLE_OK.
    auto ended = [&outcome](CURLcode code) {
        outcome.code = code;
        outcome.result = TransferOutcomeFromCurl(code);
    };
    if (!IsValid()) {
        ended(CURLE_FAILED_INIT);
        return outcome;
    }
    // The header list may have grown since SetCommon.
    curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headers_.get());
    // Every exit after a successful add reaches the remove_handle call below the loop; earlier
    // failures return before adding.
    if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) {
        ended(CURLE_FAILED_INIT);
        return outcome;
    }
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
            ended(CURLE_FAILED_INIT);
            break;
        }
        if (running == 0) {
            int queued = 0;
            // Kept as the result when no CURLMSG_DONE message is found, so such an end still reads
            // as a failure.
            CURLcode code = CURLE_RECV_ERROR;
            while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &queued)) {
                if (msg->msg == CURLMSG_DONE) code = msg->data.result;
            }
            ended(code);
            break;
        }
        // The abort flag is checked before the time limits, so an abort during a late transfer is
        // reported as Aborted, not TimedOut.
        if (aborted_.load()) {
            outcome.result = TransferOutcome::Aborted;
            break;
        }
        auto now = Clock::Now();
        if (deadline && now >= *deadline) {
            outcome.result = TransferOutcome::TimedOut;
            break;
        }
        if (stopCheck && stopCheck()) {
            outcome.result = TransferOutcome::TimedOut;
            break;
        }
        auto wait = checkPeriod;
        if (deadline) {
            // The extra millisecond keeps the wait above zero, e.g. 0.4 ms left truncates to 0 and
            // becomes 1, so the next pass sees the deadline passed.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now) +
                        std::chrono::milliseconds(1);
            wait = std::min(wait, left);
        }
        // Returns on socket activity, when the wait runs out, or early through curl_multi_wakeup
        // from Abort().
        curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    curl_multi_remove_handle(multi_.get(), easy_.get());
    return outcome;
}

void CurlTransfer::Abort() {
    aborted_.store(true);
    // The flag is set first, so a Run() woken here sees it on its next pass.
    if (multi_) curl_multi_wakeup(multi_.get());
}

// The address is rebuilt from the host and port that SplitHttpAddress returns; the path is
// appended as given.
std::string CameraUrl(const std::string& address, const std::string& path) {
    HttpAddress a = SplitHttpAddress(address);
    return "http://" + a.host + ":" + std::to_string(a.port) + path;
}

}  // namespace quor
