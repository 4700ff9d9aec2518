#pragma once

#include <string>
#include <string_view>

namespace quor {

// A camera's address as the user wrote it ("a.b.c.d" or "a.b.c.d:port") with its host and
// port read once. The text is kept as written: lists, reports and the journal show it so.
class CameraAddress {
  public:
    CameraAddress() = default;
    // Reads `text`; a port that is not 1 to 65535 gives port 0 (no request is made to it).
    CameraAddress(std::string text);  // NOLINT(google-explicit-constructor): a text is an address
    CameraAddress(const char* text) : CameraAddress(std::string(text)) {}  // NOLINT
    const std::string& Text() const { return text_; }
    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    bool operator==(const CameraAddress& other) const { return text_ == other.text_; }

  private:
    std::string text_;
    std::string host_;
    int port_ = 80;
};

// A firmware version as the camera reports it ("1.11"), kept without the "ver" that the tool
// adds where it shows or compares its own firmware label ("ver1.11").
class FirmwareVersion {
  public:
    FirmwareVersion() = default;
    // A version as the camera reports it, without "ver".
    static FirmwareVersion FromReported(std::string text);
    // A label such as "ver1.11" (a text without the prefix is taken as it is).
    static FirmwareVersion FromLabel(const std::string& label);
    // "1.11": as the lists, the reports and the journal show it.
    const std::string& Text() const { return text_; }
    // "ver1.11": as the tool names its firmware and the versions it compares with it.
    std::string Label() const { return "ver" + text_; }
    bool Empty() const { return text_.empty(); }
    bool operator==(const FirmwareVersion& other) const { return text_ == other.text_; }

  private:
    explicit FirmwareVersion(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Basic credentials: the Base64 token of "name:password" that every request to a camera
// carries. The one place that builds the authorization line.
class BasicCredentials {
  public:
    BasicCredentials() = default;
    // A token already in Base64 (the command line's, the factory default's).
    static BasicCredentials FromToken(std::string token);
    // Base64 of the UTF-8 bytes of name ":" password.
    static BasicCredentials FromNameAndPassword(std::u16string_view name,
                                                std::u16string_view password);
    // Base64 of "name:password" as one UTF-8 text.
    static BasicCredentials FromPair(const std::string& nameColonPassword);
    const std::string& Token() const { return token_; }
    // "Authorization: Basic " + the token, without line end.
    std::string HeaderLine() const;
    bool operator==(const BasicCredentials& other) const { return token_ == other.token_; }

  private:
    explicit BasicCredentials(std::string token) : token_(std::move(token)) {}
    std::string token_;
};

}  // namespace quor
