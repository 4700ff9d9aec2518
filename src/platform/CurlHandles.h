#pragma once

#include <curl/curl.h>

#include <string>

// Move-only owners of libcurl's C handles, so that every handle is released in every outcome.

namespace quor {

// libcurl's process-wide set-up, done once before the first handle (thread-safe).
void EnsureCurlGlobalInit();

class CurlEasy {
  public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(CurlEasy&& other) noexcept;
    CurlEasy& operator=(CurlEasy&& other) noexcept;
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    CURL* handle_;
};

class CurlMulti {
  public:
    CurlMulti();
    ~CurlMulti();
    CurlMulti(CurlMulti&& other) noexcept;
    CurlMulti& operator=(CurlMulti&& other) noexcept;
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    CURLM* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    CURLM* handle_;
};

// A request header list. Lines are given without their line end.
class CurlHeaderList {
  public:
    CurlHeaderList() = default;
    ~CurlHeaderList();
    CurlHeaderList(CurlHeaderList&& other) noexcept;
    CurlHeaderList& operator=(CurlHeaderList&& other) noexcept;
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    // Appends one line; false when libcurl could not store it.
    bool Append(const std::string& line);
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

}  // namespace quor
