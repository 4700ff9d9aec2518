/*
 * Owns one IPv4 datagram descriptor, with -1 meaning closed, and wraps the calls a discovery
 * exchange needs: creating the socket, setting options, binding, sending either normally or out of
 * a chosen interface, and receiving with time-out and truncation reported. Send and receive calls
 * are retried when a signal interrupts them. Every path that gives up the descriptor (move, Close)
 * swaps -1 in, so no descriptor is closed twice.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quor {

UdpSocket::~UdpSocket() { Close(); }

// The source is left at -1, so its destructor closes nothing.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // Without this check a self-move would close the descriptor and then adopt the -1 left behind.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// When socket() fails the -1 it returns becomes a socket that is not open, with errno still set by
// the call.
UdpSocket UdpSocket::Open() { return UdpSocket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)); }

std::optional<sockaddr_in> UdpSocket::Address(const std::string& host, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return std::nullopt;
    return address;
}

bool UdpSocket::SetBroadcast(bool on) {
    int value = on ? 1 : 0;
    return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

bool UdpSocket::SetReuseAddress(bool on) {
    int value = on ? 1 : 0;
    return ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0;
}

bool UdpSocket::SetReceiveTimeout(long microseconds) {
    // The microseconds are split into seconds and the remainder: 1500000 gives 1 s and 500000 µs.
    // A value of 0 means receives never time out.
    timeval limit{microseconds / 1000000, microseconds % 1000000};
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

bool UdpSocket::Bind(const sockaddr_in& local) {
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

uint16_t UdpSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    // A closed socket, a failing getsockname or a socket not yet bound all give 0.
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

long UdpSocket::SendTo(const void* data, size_t length, const sockaddr_in& to) {
    // A closed socket fails as the system call would, with EBADF, without calling it.
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    ssize_t sent;
    do {
        // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
        sent = ::sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                        sizeof to);
    } while (sent < 0 && errno == EINTR);
    return static_cast<long>(sent);
}

long UdpSocket::SendVia(const void* data, size_t length, const sockaddr_in& to,
                        unsigned interfaceIndex, uint32_t source) {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    iovec part{const_cast<void*>(data), length};
    // Aligned and sized for exactly one control header carrying an in_pktinfo, so the
    // CMSG_FIRSTHDR below is never null.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(interfaceIndex);
    // The interface index picks the outgoing interface and ipi_spec_dst the source address the
    // datagram carries.
    info.ipi_spec_dst.s_addr = source;
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    ssize_t sent;
    do {
        sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return static_cast<long>(sent);
}

// A closed socket is not tested here; recvfrom then fails and its errno lands in error.
UdpReceive UdpSocket::ReceiveFrom(void* buffer, size_t capacity) {
    UdpReceive result;
    socklen_t size = sizeof result.from;
    ssize_t received;
    do {
        // MSG_TRUNC makes the call report the datagram's real length, so an oversized one is
        // seen as such instead of being silently cut.
        received = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC,
                              reinterpret_cast<sockaddr*>(&result.from), &size);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        // An expired SO_RCVTIMEO surfaces as EAGAIN or EWOULDBLOCK; length stays -1 in that case
        // and on every other failure.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            result.timedOut = true;
        } else {
            result.error = errno;
        }
        return result;
    }
    result.length = static_cast<long>(received);
    // Example: a 1500-byte datagram into a 1024-byte buffer gives length 1500, truncated true, and
    // only 1024 bytes in the buffer.
    result.truncated = static_cast<size_t>(received) > capacity;
    return result;
}

int UdpSocket::Close() {
    if (fd_ < 0) return 0;
    int fd = std::exchange(fd_, -1);
    // The descriptor is released even when close reports an error; it is never retried.
    return ::close(fd) == 0 ? 0 : -1;
}

}  // namespace quor
