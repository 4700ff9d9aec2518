/*
 * Builds the camera value types: an address whose host and port are split once, a firmware version
 * kept without its "ver" prefix, and Basic credentials whose Base64 token forms the authorization
 * line.
 */
#include "camera/CameraValues.h"

#include "platform/Base64.h"
#include "platform/HttpTransport.h"
#include "resources/TextCodec.h"

namespace quor {

CameraAddress::CameraAddress(std::string text) : text_(std::move(text)) {
    HttpAddress split = SplitHttpAddress(text_);
    host_ = std::move(split.host);
    port_ = split.port;
}

FirmwareVersion FirmwareVersion::FromReported(std::string text) {
    return FirmwareVersion(std::move(text));
}

FirmwareVersion FirmwareVersion::FromLabel(const std::string& label) {
    // rfind at position 0 matches only a leading "ver": "ver1.11" becomes "1.11", while "1.11" is
    // kept whole.
    return FirmwareVersion(label.rfind("ver", 0) == 0 ? label.substr(3) : label);
}

BasicCredentials BasicCredentials::FromToken(std::string token) {
    return BasicCredentials(std::move(token));
}

BasicCredentials BasicCredentials::FromNameAndPassword(std::u16string_view name,
                                                       std::u16string_view password) {
    // The pair is joined in UTF-16 and converted to UTF-8 once, so the whole text is
    // Base64-encoded as UTF-8 bytes.
    std::u16string pair(name);
    pair += u':';
    pair += password;
    return FromPair(Utf16ToUtf8(pair));
}

BasicCredentials BasicCredentials::FromPair(const std::string& nameColonPassword) {
    return BasicCredentials(Base64Encode(nameColonPassword));
}

std::string BasicCredentials::HeaderLine() const { return "Authorization: Basic " + token_; }

}  // namespace quor
