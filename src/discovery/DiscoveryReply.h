#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discovery/DiscoveryState.h"

// Reading of the cameras' discovery replies. Replies are untrusted: every copy is bounded by
// its field width, nothing reads past the datagram, and a reply is text up to its first zero
// byte. Items are key, value, 0xFF, in any order; a value without its 0xFF runs to the end.

namespace quor {

// Passes a discovery reply (a datagram in which "MODEL:" occurs) to ParseReply; anything else,
// and anything longer than the receive buffer, is dropped.
ReplyOutcome HandleDatagram(DiscoveryState& state, const char* datagram, size_t length);

// Stores one reply from an accepted model in the table, keyed by its MAC text.
ReplyOutcome ParseReply(DiscoveryState& state, std::string_view datagram);

// Zero-fills `dest` over `width` bytes, then copies the value after the first occurrence of
// `key`, up to the next 0xFF byte and at most width - 1 characters.
void ExtractField(std::string_view datagram, std::string_view key, char* dest, size_t width);

// True when the value after the first occurrence of `key` is exactly "ON".
bool ExtractFlag(std::string_view datagram, std::string_view key);

// The four octets of "%d.%d.%d.%d" text, each the low 8 bits of its number; octets that do
// not parse stay 0.
void ParseIpv4Octets(const char* text, uint8_t octets[4]);

// The web port of a WEBPORT value: 80 when empty (or missing); the port when the value is a
// port from 1 to 65535 in decimal digits; 0 for anything else (not a number, a sign, trailing
// characters, 0, a larger number). 0 is no usable port: the camera is still listed, and a
// request to it fails at once as not opened rather than reaching some other port.
int ParseWebPort(const char* text);

}  // namespace quor
