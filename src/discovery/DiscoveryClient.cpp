#include "discovery/DiscoveryClient.h"

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "discovery/DiscoveryReply.h"
#include "platform/HostInterfaces.h"

namespace quor {

namespace {
// Each receive gives up after 5 ms, so a stop request is answered at once.
constexpr long kReceiveTimeoutUs = 5000;

// Errors that a remote host's ICMP message can put on the socket: another host's doing,
// never a reason to end the program.
bool IsRemoteError(int error) {
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH ||
           error == EHOSTDOWN;
}
}  // namespace

DiscoveryClient::DiscoveryClient(std::string destinationHost, uint16_t port)
    : destinationHost_(std::move(destinationHost)), destinationPort_(port) {}

DiscoveryClient::~DiscoveryClient() {
    if (receiver_.joinable()) {
        endRequested_.store(true);
        receiver_.join();
    }
}

void DiscoveryClient::StartDiscovery(DiscoveryState* state) {
    if (state == nullptr || state_ != nullptr) return;
    state_ = state;

    UdpSocket socket = UdpSocket::Open();
    if (!socket.IsOpen()) return Fail("Error : Create Socket\n", 1, false);
    // Without broadcast permission the enquiry send fails and says so; nothing to add here.
    socket.SetBroadcast(true);
    if (!socket.SetReceiveTimeout(kReceiveTimeoutUs)) {
        socket.Close();
        return Fail("Error : Set Socket Option\n", 2, false);
    }
    // Any local address, a port of the system's choosing: replies come back to it.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    if (!socket.Bind(local)) {
        socket.Close();
        return Fail("Error : Bind\n", 3, false);
    }
    localPort_.store(socket.LocalPort());
    {
        std::lock_guard lock(socketMutex_);
        socket_ = std::move(socket);
    }

    state->stopRequest.store(0);
    state->acceptReplies.store(1);
    state->receiverThread.store(reinterpret_cast<uintptr_t>(this));
    receiver_ = std::thread(&DiscoveryClient::ReceiverThread, this);
}

int DiscoveryClient::SendDatagram(const void* bytes, int length) {
    bool sent = false;
    const auto destination = UdpSocket::Address(destinationHost_, destinationPort_);
    if (destination && length >= 0) {
        const size_t size = static_cast<size_t>(length);
        // Read at each send: a port plugged in since the first enquiry is asked by the second.
        const bool broadcast = destination->sin_addr.s_addr == htonl(INADDR_BROADCAST);
        const std::vector<HostInterface> via =
            broadcast ? BroadcastInterfaces(ListHostInterfaces(), interfaceName_)
                      : std::vector<HostInterface>{};
        std::lock_guard lock(socketMutex_);
        if (socket_.IsOpen() && !via.empty()) {
            for (const HostInterface& i : via) {
                if (socket_.SendVia(bytes, size, *destination, i.index, i.address) == length)
                    sent = true;
            }
        } else if (socket_.IsOpen() && (!broadcast || interfaceName_.empty())) {
            // No interface to name (or not a broadcast): the system's own choice, which fails
            // as it always did on a host without a network. An interface asked for by name that
            // is not there sends nothing.
            sent = socket_.SendTo(bytes, size, *destination) == length;
        }
    }
    if (!sent) {
        std::fputs("Error : sendto\n", console_);
        std::fflush(console_);
        EndQuietly();
        return -1;
    }
    return 0;
}

int DiscoveryClient::SendEnquiry() {
    return SendDatagram(kEnquiry.data(), static_cast<int>(kEnquiry.size()));
}

uint16_t DiscoveryClient::LocalPort() const { return localPort_.load(); }

void DiscoveryClient::EndQuietly() {
    // A failed enquiry ends this run's discovery, not the program: the receiver stops on its
    // next poll, closes the socket and clears the state's flags.
    if (receiver_.joinable()) endRequested_.store(true);
}

void DiscoveryClient::ReceiverThread() {
    // One buffer for the thread's life, one byte longer than the largest datagram read, so a
    // reply of full length still ends in a zero.
    char buffer[kReceiveBufferSize + 1] = {};
    while (state_->stopRequest.load() == 0 && !endRequested_.load()) {
        const UdpReceive received = socket_.ReceiveFrom(buffer, kReceiveBufferSize);
        if (received.timedOut || IsRemoteError(received.error)) continue;
        if (received.error != 0) {
            {
                std::lock_guard lock(socketMutex_);
                socket_.Close();
            }
            Fail("Error : recvfrom\n", 4, true);
            break;
        }
        // Longer than any reply: dropped whole rather than read cut short.
        if (received.truncated) continue;
        if (state_->acceptReplies.load() != 0) {
            HandleDatagram(*state_, buffer, static_cast<size_t>(received.length));
        }
    }
    int closed;
    {
        std::lock_guard lock(socketMutex_);
        closed = socket_.Close();
        localPort_.store(0);
    }
    if (closed != 0) Fail("Error : Close Socket\n", 5, false);
    state_->ReceiverEnded();
}

void DiscoveryClient::Fail(const char* line, int exitCode, bool networkNg) {
    std::fputs(line, console_);
    std::fflush(console_);
    // The owner ends the program from its interface thread: this may be the receiver thread,
    // and the owner may be waiting for it to end.
    if (failureHandler_) failureHandler_(DiscoveryFailure{line, exitCode, networkNg});
}

}  // namespace quor
