#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "discovery/DiscoveryState.h"
#include "platform/UdpSocket.h"

namespace quor {

class WindowHost;

constexpr uint16_t kDiscoveryPort = 2380;
// Largest reply read; a longer datagram is dropped whole.
constexpr size_t kReceiveBufferSize = 1072;
// The enquiry every camera answers: 0x02, "ENQ:allinfo", 0xFF, 0x03 (no terminating zero).
constexpr std::array<uint8_t, 14> kEnquiry = {0x02, 'E', 'N', 'Q', ':', 'a',  'l',
                                              'l',  'i', 'n', 'f', 'o', 0xFF, 0x03};

// Finds cameras on the local segment: broadcasts the enquiry over UDP and records every reply
// from an accepted model in the DiscoveryState, on a receiver thread of its own.
// One instance per run, owned by the wizard. Destroying it stops and joins the receiver.
//
// Set-up failures print one line on standard output and end the process: "Error : Create
// Socket" (exit 1), "Error : Set Socket Option" (2), "Error : Bind" (3); a local receive
// failure prints "Error : recvfrom" and ends with 4 (after "Network NG" when a host is given);
// a failed close at the end of the receiver prints "Error : Close Socket" and ends with 5.
// Nothing a camera sends ends the program.
class DiscoveryClient {
  public:
    // `destinationHost` is dotted IPv4 text; tests aim it at a loopback responder.
    explicit DiscoveryClient(std::string destinationHost = "255.255.255.255",
                             uint16_t port = kDiscoveryPort);
    ~DiscoveryClient();
    DiscoveryClient(const DiscoveryClient&) = delete;
    DiscoveryClient& operator=(const DiscoveryClient&) = delete;

    // Optional: the window that shows "Network NG" before a local receive failure ends the
    // process. Set before StartDiscovery.
    void SetFailureHost(WindowHost* host) { failureHost_ = host; }

    // Opens the broadcast socket (bound to any address, an ephemeral port, 5 ms receive
    // time-out), clears the stop request, sets accept-replies and starts the receiver; the
    // state's receiverThread is non-zero on return. Called once; a second call does nothing.
    void StartDiscovery(DiscoveryState* state);

    // Sends bytes to the destination. 0 on success; -1 on failure, after printing
    // "Error : sendto": discovery then ends quietly (the receiver stops, closes the socket and
    // clears the state's flags) and the program goes on.
    int SendDatagram(const void* bytes, int length);
    // Sends the 14-byte enquiry; as SendDatagram.
    int SendEnquiry();

    // The local port replies arrive at (0 before StartDiscovery or after the socket closed).
    uint16_t LocalPort() const;

  private:
    void ReceiverThread();
    void EndQuietly();
    [[noreturn]] void Fail(const char* line, int exitCode, bool showNetworkNg);

    std::string destinationHost_;
    uint16_t destinationPort_;
    DiscoveryState* state_ = nullptr;
    WindowHost* failureHost_ = nullptr;

    mutable std::mutex socketMutex_;  // guards socket_ between senders and the closing receiver
    UdpSocket socket_;
    std::atomic<uint16_t> localPort_{0};
    std::atomic<bool> endRequested_{false};  // set by a failed send
    std::thread receiver_;
};

}  // namespace quor
