#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/UdpSocket.h"

namespace quor::test {

// A camera's UDP discovery responder for tests and the camera simulator. Binds the given
// address and port (0 = a port of the system's choosing, see Port()), records every datagram
// it receives, and answers each one with the scripted reply datagrams, in order, sent back to
// the sender's address and port. The address may be 0.0.0.0 to receive broadcasts; the socket
// allows several responders on one port (SO_REUSEADDR).
class FakeUdpResponder {
  public:
    FakeUdpResponder(std::string bindAddress, uint16_t port);
    ~FakeUdpResponder();  // stops and joins
    FakeUdpResponder(const FakeUdpResponder&) = delete;
    FakeUdpResponder& operator=(const FakeUdpResponder&) = delete;

    // The datagrams sent back for each enquiry (may be changed while running; empty = silent).
    void SetReplies(std::vector<std::string> replies);

    // Binds and starts answering. False when the address cannot be bound.
    bool Start();
    // Stops answering and joins the thread. Safe to call twice.
    void Stop();

    // The bound port (the chosen one when constructed with 0); 0 before Start.
    uint16_t Port() const { return port_.load(); }

    // Datagrams received so far, and their bytes in arrival order.
    int EnquiryCount() const;
    std::vector<std::string> Enquiries() const;
    // Waits until at least `count` datagrams have arrived; false when `limit` passed first.
    bool WaitForEnquiries(int count, std::chrono::milliseconds limit) const;

    // Sends one datagram from the responder's socket to host:port (an unsolicited reply).
    bool SendTo(const std::string& datagram, const std::string& host, uint16_t port);

  private:
    void Run();

    std::string bindAddress_;
    std::atomic<uint16_t> port_;
    UdpSocket socket_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> replies_;
    std::vector<std::string> enquiries_;
};

}  // namespace quor::test
