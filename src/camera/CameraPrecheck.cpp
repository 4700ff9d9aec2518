#include "camera/CameraPrecheck.h"

#include "camera/CameraHttpClient.h"
#include "camera/UpgradeStatus.h"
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

namespace {

PrecheckRefusal RefusalOf(AdminCheck check) {
    switch (check) {
        case AdminCheck::kAdministrator:
            return PrecheckRefusal::None;
        case AdminCheck::kUnauthorized:
            return PrecheckRefusal::Unauthorized;
        case AdminCheck::kMissing:
            return PrecheckRefusal::NoAdministratorItem;
        case AdminCheck::kNotAdministrator:
            break;
    }
    return PrecheckRefusal::NotAdministrator;
}

PrecheckResult Refused(PrecheckResult result, PrecheckRefusal refusal) {
    result.passed = false;
    result.refusal = refusal;
    return result;
}

}  // namespace

std::u16string PrecheckRefusalText(PrecheckRefusal refusal, const std::string& firstModel,
                                   WindowHost* host) {
    switch (refusal) {
        case PrecheckRefusal::CameraMissing:
            return MessageCatalogue::Text(msg::kCannotFindCamera, host);
        case PrecheckRefusal::WrongModel:
            return u"This program works for the " + Utf8ToUtf16(firstModel) +
                   u". Please select the correct camera.";
        case PrecheckRefusal::Unauthorized:
            return u"Please enter correct user name and password for the administrator.";
        case PrecheckRefusal::NoAdministratorItem:
            return u"Cannot find the camera. (The camera may be turned off.)";
        case PrecheckRefusal::NotAdministrator:
            return u"Level 4 users other than Administrator cannot run the program.";
        case PrecheckRefusal::None:
        case PrecheckRefusal::Stopped:
        case PrecheckRefusal::NoModel:
            break;
    }
    return {};
}

PrecheckResult CameraPrecheck::RunManual() {
    PrecheckResult result;
    const FormReply system = client_.Inquire("inq=system", kInquiryLimitMs);
    if (client_.IsShutDown()) return Refused(result, PrecheckRefusal::Stopped);
    // Silence is told as the camera's absence, not left to the general refusal alone.
    if (system.text.empty()) return Refused(result, PrecheckRefusal::CameraMissing);
    // The camera refused the credentials already: the administrator check tells why.
    if (system.Unauthorized()) {
        return Refused(result, RefusalOf(client_.CheckAdministrator(system)));
    }
    int index = 0;
    std::string model, version;
    if (!ModelAllowed(ParseSystemReply(system.text).model, client_.AllowedModels())) {
        return Refused(result, PrecheckRefusal::WrongModel);
    }
    if (client_.ParseIdentity(system.text, index, model, version, result.serial) == 0) {
        return Refused(result, PrecheckRefusal::NoModel);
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
    if (client_.IsShutDown()) return Refused(result, PrecheckRefusal::Stopped);
    if (user.text.empty()) return Refused(result, PrecheckRefusal::CameraMissing);
    result.refusal = RefusalOf(client_.CheckAdministrator(user));
    result.passed = result.refusal == PrecheckRefusal::None;
    return result;
}

PrecheckResult CameraPrecheck::RunBatch() {
    PrecheckResult result;
    // Asked first, as the manual check does: only this reply tells that the camera runs its
    // emergency firmware, which knows no users. The model check reads it (silently) so that
    // the emergency flag and the current version are set as there.
    const FormReply system = client_.Inquire("inq=system", kInquiryLimitMs);
    if (client_.IsShutDown()) return result;
    client_.CheckModelAndVersion(system.text);
    result.emergency = client_.IsEmergency();
    if (!result.emergency) {
        const FormReply user = client_.Inquire("inq=user", kInquiryLimitMs);
        if (client_.IsShutDown()) return result;
        const AdminCheck check = client_.CheckAdministrator(user);
        if (check != AdminCheck::kAdministrator) {
            // The batch row ends with the refusal: no administrator item reads as an
            // unreachable camera, anything else as a login error.
            client_.SetStatus(check == AdminCheck::kMissing ? UpgradeStatus::kError1
                                                            : UpgradeStatus::kError3);
            return result;
        }
    }
    ChooseImage(result, system.text);
    result.currentVersion = client_.CurrentVersion();
    result.passed = true;
    return result;
}

}  // namespace quor
