#pragma once

#include <cstdint>
#include <string>

namespace quor {

// One form request to a camera (inquiry or reboot) and its outcome.
struct RequestJob {
    std::string host;  // host part of the address, before the first ":"
    int port = 80;     // after the ":", 80 when the address has none
    std::string verb = "POST";
    std::string path;    // e.g. "/command/inquiry.cgi"
    std::string body;    // e.g. "inq=system"
    std::string header;  // "Authorization: Basic " + credentials, without line end
    // 0 reply read; -1 the request could not be opened; -2 the camera demanded
    // authentication; -3 sending or reading failed.
    int result = 0;
    // The first 5,120 bytes of the reply up to its first zero byte, "401 Unauthorized" when
    // the camera demanded authentication, empty on silence or failure.
    std::string reply;
};

}  // namespace quor
