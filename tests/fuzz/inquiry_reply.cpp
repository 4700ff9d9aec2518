// Any reply to an inquiry ("inq=system", "inq=user", "inq=network"), read by the pure parsers
// and by a batch client's own reading operations (which keep versions and flags).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "camera/CameraHttpClient.h"
#include "camera/CameraReplyParsing.h"

namespace {

quor::CameraHttpClient& Client() {
    // A batch client (it has a progress counter) shows no boxes and has no owner window.
    static std::atomic<int> counter{0};
    static auto* client = new quor::CameraHttpClient(
        0, "127.0.0.1", quor::BasicCredentials::FromToken("YWRtaW46cXVvcg=="), {"ZEB-QK420", ""},
        &counter);
    return *client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    quor::SystemReply system = quor::ParseSystemReply(reply);
    if (system.model.size() > reply.size()) __builtin_trap();
    // The reply as a read answer and as an authentication demand.
    const quor::FormReply read{quor::TransferOutcome::Ok, quor::FormResult::Read, reply};
    const quor::FormReply demand{quor::TransferOutcome::Unauthorized,
                                 quor::FormResult::Unauthorized, reply};
    if (quor::CheckAdministratorReply(demand, "YWRtaW46cXVvcg==") !=
        quor::AdminCheck::kUnauthorized) {
        __builtin_trap();
    }
    quor::CheckAdministratorReply(read, "YWRtaW46cXVvcg==");
    std::string mac = quor::MacAddressFromReply(reply);
    if (mac.find(':') != std::string::npos) __builtin_trap();
    quor::ModelAllowed(system.model, {"ZEB-QK420", ""});

    quor::CameraHttpClient& client = Client();
    client.CheckModelAndVersion(reply);
    int index = 0;
    std::string model, version, serial;
    client.ParseIdentity(reply, index, model, version, serial);
    client.CheckAdministrator(read);
    client.ParseDocType(reply);
    client.ParseMacAddress(reply, index, mac);
    return 0;
}
