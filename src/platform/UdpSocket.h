#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quor {

// Outcome of one receive.
struct UdpReceive {
    long length = -1;        // bytes of the datagram (its full length, even when truncated)
    bool truncated = false;  // the datagram was longer than the buffer; the excess is lost
    bool timedOut = false;   // nothing arrived within the receive time-out
    int error = 0;           // errno of a failure other than the time-out
    sockaddr_in from{};      // sender
};

// One IPv4 UDP socket. Move-only owner of the descriptor; closed by the destructor.
class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // A new AF_INET datagram socket; one that is not open when the system refused (errno set).
    static UdpSocket Open();
    // Socket address from dotted IPv4 text and a port; nullopt when the text is not an address.
    static std::optional<sockaddr_in> Address(const std::string& host, uint16_t port);

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    bool SetBroadcast(bool on);
    bool SetReuseAddress(bool on);
    // Receive time-out in microseconds (each receive gives up after it).
    bool SetReceiveTimeout(long microseconds);
    bool Bind(const sockaddr_in& local);
    // The bound local port, 0 when unknown.
    uint16_t LocalPort() const;

    // Sends one datagram; the count sent or -1 (errno set).
    long SendTo(const void* data, size_t length, const sockaddr_in& to);
    // Sends one datagram out of the interface with index `interfaceIndex`, from its address
    // `source` (network byte order): a broadcast to 255.255.255.255 leaves by that interface
    // instead of the one the default route names. The count sent or -1 (errno set).
    long SendVia(const void* data, size_t length, const sockaddr_in& to, unsigned interfaceIndex,
                 uint32_t source);
    // Receives one datagram into `buffer`; reports a datagram longer than `capacity` as
    // truncated instead of failing.
    UdpReceive ReceiveFrom(void* buffer, size_t capacity);

    // Closes the descriptor: 0, or -1 when close failed. Closing a closed socket returns 0.
    int Close();

  private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace quor
