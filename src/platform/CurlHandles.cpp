/*
 * Owns libcurl handles and header lists through move-only wrappers, each freeing its resource in
 * its destructor. Before any easy or multi handle is created, libcurl's global set-up runs once. A
 * moved-from object holds null, so its destructor frees nothing.
 */
#include "platform/CurlHandles.h"

#include <utility>

namespace quor {

void EnsureCurlGlobalInit() {
    // A function-local static is initialised exactly once, even with racing first callers.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
}

// The comma operator runs the global set-up before curl_easy_init; a failed init leaves a null
// handle, which operator bool reports.
CurlEasy::CurlEasy() : handle_((EnsureCurlGlobalInit(), curl_easy_init())) {}

CurlEasy::~CurlEasy() {
    if (handle_) curl_easy_cleanup(handle_);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

// The current handle is freed before the other's is taken; a self-move changes nothing.
CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
    if (this != &other) {
        if (handle_) curl_easy_cleanup(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

CurlMulti::CurlMulti() : handle_((EnsureCurlGlobalInit(), curl_multi_init())) {}

CurlMulti::~CurlMulti() {
    if (handle_) curl_multi_cleanup(handle_);
}

CurlMulti::CurlMulti(CurlMulti&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

CurlMulti& CurlMulti::operator=(CurlMulti&& other) noexcept {
    if (this != &other) {
        if (handle_) curl_multi_cleanup(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

CurlHeaderList::~CurlHeaderList() {
    if (list_) curl_slist_free_all(list_);
}

CurlHeaderList::CurlHeaderList(CurlHeaderList&& other) noexcept
    : list_(std::exchange(other.list_, nullptr)) {}

CurlHeaderList& CurlHeaderList::operator=(CurlHeaderList&& other) noexcept {
    if (this != &other) {
        if (list_) curl_slist_free_all(list_);
        list_ = std::exchange(other.list_, nullptr);
    }
    return *this;
}

// On failure libcurl returns null and leaves the old list intact, so list_ is kept and still owns
// every earlier line.
bool CurlHeaderList::Append(const std::string& line) {
    curl_slist* next = curl_slist_append(list_, line.c_str());
    if (!next) return false;
    list_ = next;
    return true;
}

}  // namespace quor
