/*
 * Start binds a socket with a short receive timeout and hands it to a thread running Run, which
 * records each datagram and sends the current scripted replies back to its sender. Stop sets the
 * flag, joins the thread, then closes the socket. Enquiries and replies share mutex_, and arrived_
 * wakes WaitForEnquiries after each datagram.
 */
#include "FakeUdpResponder.h"

#include <utility>

namespace quor::test {

namespace {
// Large enough for any datagram a test sends (the UDP limit).
constexpr size_t kMaxDatagram = 65536;
// Pace of the stop check; a test's stop never waits longer.
constexpr long kPollUs = 5000;
}  // namespace

FakeUdpResponder::FakeUdpResponder(std::string bindAddress, uint16_t port)
    : bindAddress_(std::move(bindAddress)), port_(port) {}

FakeUdpResponder::~FakeUdpResponder() { Stop(); }

void FakeUdpResponder::SetReplies(std::vector<std::string> replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
}

bool FakeUdpResponder::Start() {
    // Already running: a second Start changes nothing and reports success.
    if (thread_.joinable()) return true;
    // Before binding, port_ holds the constructor's port; after binding it holds the port actually
    // bound, the system's choice when 0 was given.
    const auto local = UdpSocket::Address(bindAddress_, port_.load());
    if (!local) return false;
    UdpSocket socket = UdpSocket::Open();
    if (!socket.IsOpen()) return false;
    socket.SetReuseAddress(true);
    socket.SetBroadcast(true);
    // The receive timeout bounds each wait in Run, so the stop flag is checked at least every
    // kPollUs.
    if (!socket.SetReceiveTimeout(kPollUs) || !socket.Bind(*local)) return false;
    port_.store(socket.LocalPort());
    socket_ = std::move(socket);
    stop_.store(false);
    thread_ = std::thread(&FakeUdpResponder::Run, this);
    return true;
}

void FakeUdpResponder::Stop() {
    if (!thread_.joinable()) return;
    stop_.store(true);
    thread_.join();
    // Closed only after the join, so Run never uses a closed socket.
    socket_.Close();
}

int FakeUdpResponder::EnquiryCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(enquiries_.size());
}

std::vector<std::string> FakeUdpResponder::Enquiries() const {
    std::lock_guard lock(mutex_);
    return enquiries_;
}

bool FakeUdpResponder::WaitForEnquiries(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit,
                             [&] { return static_cast<int>(enquiries_.size()) >= count; });
}

bool FakeUdpResponder::SendTo(const std::string& datagram, const std::string& host, uint16_t port) {
    const auto to = UdpSocket::Address(host, port);
    // True only when the whole datagram was sent.
    return to && socket_.SendTo(datagram.data(), datagram.size(), *to) ==
                     static_cast<long>(datagram.size());
}

void FakeUdpResponder::Run() {
    std::vector<char> buffer(kMaxDatagram);
    while (!stop_.load()) {
        const UdpReceive received = socket_.ReceiveFrom(buffer.data(), buffer.size());
        // A negative length is a timeout or error; the loop goes back to check the stop flag.
        if (received.length < 0) continue;
        std::vector<std::string> replies;
        {
            std::lock_guard lock(mutex_);
            enquiries_.emplace_back(buffer.data(),
                                    std::min<size_t>(received.length, buffer.size()));
            // Replies are copied under the lock and sent after it is released, so SetReplies never
            // waits on sending.
            replies = replies_;
        }
        arrived_.notify_all();
        for (const std::string& reply : replies) {
            socket_.SendTo(reply.data(), reply.size(), received.from);
        }
    }
}

}  // namespace quor::test
