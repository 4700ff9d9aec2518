#include "lists/BatchSequence.h"

#include "camera/CameraHttpClient.h"
#include "camera/UpgradeStatus.h"

namespace quor {

using enum UpgradeStatus;

int StartBatchSequence(CameraHttpClient& client) {
    return client.Start([&client](SequenceEnd end) { FinishBatchSequence(client, end); });
}

void FinishBatchSequence(CameraHttpClient& client, SequenceEnd end) {
    switch (end) {
        case SequenceEnd::Cancelled:
        case SequenceEnd::ConfirmedAtLimit:
            return;
        case SequenceEnd::NotSent:
        case SequenceEnd::NotFoundAfterSearch:
            client.SetStatus(kError1);
            return;
        case SequenceEnd::NotBack:
        case SequenceEnd::ReplyFailed:
        case SequenceEnd::ReplyLimit:
        case SequenceEnd::NotConfirmed:
            client.SetStatus(kError2);
            return;
        case SequenceEnd::SettingsNotSaved:
            client.SetStatus(kError6);
            return;
        case SequenceEnd::Confirmed:
        case SequenceEnd::ConfirmedAfterSearch:
            break;
    }
    ConfigBackup* backup = client.Backup();
    if (!backup) return;
    const bool restored = client.RunRestoreProcedure(*backup);
    if (client.IsShutDown()) return;
    if (!restored) {
        // Every attempt was refused, or the saved file could not be read back whole: the camera
        // runs on its factory settings, which is no success. It ends at once (nothing is being
        // applied to wait for); its settings stay in their file, whatever the Backup choice.
        client.SetStatus(kError7);
        return;
    }
    // Answered or not within the limit, the camera's run is done.
    client.WaitForReturn(kReconfigureWait);
    if (client.IsShutDown()) return;
    client.Complete();
}

}  // namespace quor
