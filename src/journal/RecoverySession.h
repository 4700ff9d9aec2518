#pragma once

#include <memory>
#include <string>
#include <vector>

#include "journal/CameraRecovery.h"
#include "journal/JournalStore.h"

namespace quor {

// The recovery of one interrupted run, shared by the window and the command line: the run's
// journal stays locked while the session lives (no other copy of the tool takes it), each
// camera recovered is written down in it (the settings step before the settings go out, and a
// "settled" record once it needs nothing more), and the journal is closed when every camera is
// settled, or when the user forgets the run. A camera that is not settled stays in the journal
// for the next try, and so does its settings file, whatever Backup said.
class RecoverySession {
  public:
    RecoverySession(std::unique_ptr<InterruptedRun> run, RecoveryFirmware firmware);
    ~RecoverySession();
    RecoverySession(const RecoverySession&) = delete;
    RecoverySession& operator=(const RecoverySession&) = delete;

    const JournalContents& Contents() const { return run_->contents; }
    const std::string& Path() const { return run_->file->Path(); }
    // The interrupted cameras, in row order.
    const std::vector<JournalCamera>& Cameras() const { return run_->cameras; }
    bool IsSettled(size_t index) const { return settled_[index]; }
    bool AllSettled() const;

    // Recovers camera `index` (CameraRecovery::Recover): blocks the calling thread.
    RecoveryOutcome Recover(size_t index);
    // Ends a Recover under way at once, from any thread.
    void Stop();
    // The caller holds the cameras' claims (CameraRecovery::SetClaimHeld).
    void SetClaimHeld(bool held) { recovery_.SetClaimHeld(held); }
    // Closes the journal when every camera is settled; true when it is (or was) closed.
    bool CloseIfSettled();
    // Closes the journal as forgotten: the cameras are no longer offered; their settings files
    // stay where they are.
    void Forget();
    bool Closed() const { return closed_; }

  private:
    void Close(const char* how);

    std::unique_ptr<InterruptedRun> run_;
    CameraRecovery recovery_;
    std::vector<bool> settled_;
    bool closed_ = false;
};

// The models and version label embedded in the program.
RecoveryFirmware EmbeddedRecoveryFirmware();

}  // namespace quor
