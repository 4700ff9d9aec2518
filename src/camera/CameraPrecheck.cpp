#include "camera/CameraPrecheck.h"

#include "camera/CameraHttpClient.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"
#include "resources/TextCodec.h"

namespace quor {

CameraPrecheck::CameraPrecheck(CameraHttpClient& client,
                               const std::array<std::u16string, 5>& variantKeys)
    : client_(client), variantKeys_(variantKeys) {}

void CameraPrecheck::ChooseImage(PrecheckResult& result, const std::string& reply) {
    result.docType = client_.ParseDocType(reply);
    result.imageIndex = MessageCatalogue::SelectVariant(variantKeys_, Utf8ToUtf16(result.docType));
}

void CameraPrecheck::TellCameraMissing() {
    WindowHost* owner = client_.Owner();
    if (!owner) return;
    owner->MessageBox({MessageCatalogue::Text(msg::kCannotFindCamera, owner),
                       MessageCatalogue::Text(msg::kInformationCaption, owner), BoxButtons::Ok,
                       BoxIcon::Exclamation});
}

PrecheckResult CameraPrecheck::RunManual() {
    PrecheckResult result;
    const FormReply system = client_.Inquire("inq=system", kInquiryLimitMs);
    if (client_.IsShutDown()) return result;
    if (system.text.empty()) {
        // Silence is told as the camera's absence, not left to the general refusal alone.
        TellCameraMissing();
        return result;
    }
    if (system.Unauthorized()) {
        // The camera refused the credentials already: the administrator check tells the user.
        client_.CheckAdministrator(system);
        return result;
    }
    int index = 0;
    std::string model, version;
    if (client_.ParseIdentity(system.text, index, model, version, result.serial, true) == 0) {
        return result;
    }
    ChooseImage(result, system.text);
    result.currentVersion = client_.CurrentVersion();
    result.emergency = client_.IsEmergency();
    if (result.emergency) {
        // The emergency firmware knows no users.
        result.passed = true;
        return result;
    }
    const FormReply user = client_.Inquire("inq=user", kInquiryLimitMs);
    if (client_.IsShutDown()) return result;
    if (user.text.empty()) {
        TellCameraMissing();
        return result;
    }
    result.passed = client_.CheckAdministrator(user);
    return result;
}

PrecheckResult CameraPrecheck::RunBatch() {
    PrecheckResult result;
    // Asked first, as the manual check does: only this reply tells that the camera runs its
    // emergency firmware, which knows no users. The model check reads it (silently) so that
    // the emergency flag and the current version are set as there.
    const FormReply system = client_.Inquire("inq=system", kInquiryLimitMs);
    if (client_.IsShutDown()) return result;
    client_.CheckModelAndVersion(system.text, false);
    result.emergency = client_.IsEmergency();
    if (!result.emergency) {
        const FormReply user = client_.Inquire("inq=user", kInquiryLimitMs);
        if (client_.IsShutDown() || !client_.CheckAdministrator(user)) return result;
    }
    ChooseImage(result, system.text);
    result.currentVersion = client_.CurrentVersion();
    result.passed = true;
    return result;
}

}  // namespace quor
