#pragma once

namespace quor {

// What the wizard frame's buttons show and allow, as the pages and the manual-mode driver ask
// for it. Only the wizard sets the frame's captions and enabled buttons; once the batch is
// over (BatchOver) it ignores further requests until the user goes back from the batch, or
// runs its failed cameras again (BatchRunning).
enum class FrameState {
    NextDisabled,    // "&Next >", disabled
    NextEnabled,     // "&Next >", enabled
    UpgradeOffered,  // Next reads "&Upgrade", enabled
    // Next reads "&Abort"; Back and Cancel disabled, the window's Close greyed; the batch page
    // counts as running (page 9) and Next aborts the batch.
    BatchRunning,
    // The batch is over: Next disabled, Cancel reads "&Finish" and closes without asking.
    BatchOver,
    // Only Cancel is left, and it closes without asking (hidden mode's refused address, or
    // the automatic page that has nothing to offer).
    OnlyCancel,
    // A manual upgrade failed and the user has been told: the entries are offered again with
    // the frame's captions, every button enabled and the window's Close allowed.
    EntriesOffered,
    // The manual upgrade's result: "&Re-try" goes back to the entries, Next disabled, Cancel
    // reads "&Finish" and closes without asking.
    ManualResult,
};

}  // namespace quor
