#pragma once

#include <string>
#include <vector>

#include "journal/JournalContents.h"
#include "lists/BatchScheduler.h"
#include "lists/CameraEntry.h"

namespace quor {

// What the checks of a batch start found on one camera, asked as a dry run.
struct DryRunCheck {
    enum class Verdict {
        WouldUpgrade,  // the checks passed: a batch would upgrade it
        LoginRefused,  // the administrator's login was refused
        NoAnswer,      // it did not answer the checks
    };
    Verdict verdict = Verdict::NoAnswer;
    std::string explanation;  // the batch's explanation of the status the checks left
};

// Runs the checks that a batch runs before it starts a camera ("inq=system", then "inq=user"
// and the administrator check unless it runs its emergency firmware), and nothing else: no
// reboot, no download, no upload. Blocks for up to two inquiries of 20 s.
DryRunCheck CheckAsBatchStart(const CameraTarget& target, const BatchFirmware& firmware);

// The interrupted camera of an unfinished run at this address and port, if any, among
// `interrupted` (the open cameras of unfinished runs, ListOpenCameras); null when none.
const JournalCamera* InterruptedCameraAt(const std::vector<JournalCamera>& interrupted,
                                         const std::string& host, int port);

}  // namespace quor
