#pragma once

#include <cstdint>
#include <functional>

namespace quor::test {

// Makes every receive on the UDP sockets of this process that are bound to a local port chosen
// by `which` fail from now on, as a broken local network would: the socket's descriptor is
// replaced by one that is no socket (the next receive fails with ENOTSOCK). Returns how many
// sockets were broken.
int BreakUdpSockets(const std::function<bool(uint16_t localPort)>& which);

}  // namespace quor::test
