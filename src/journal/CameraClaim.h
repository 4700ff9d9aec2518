#pragma once

#include <string>

namespace quor {

// One camera (address and port) claimed by this run for as long as the object lives: an
// exclusive flock on a small file of the journal folder ("<address>-<port>.claim") that
// every copy of the tool run by the same user takes before it changes the camera (an upgrade, a
// recovery), so that two runs never work on one camera at once. The lock belongs to the open
// file: a run that dies frees it, and two claims of one process exclude each other too. The
// file holds the process id of the run that claims it, for the user to be told. Claim files are
// never removed (removing one under a waiting copy would let two runs claim the camera).
class CameraClaim {
  public:
    CameraClaim() = default;
    ~CameraClaim();
    CameraClaim(const CameraClaim&) = delete;
    CameraClaim& operator=(const CameraClaim&) = delete;

    enum class Result {
        Claimed,  // this run holds the camera
        Busy,     // another live run holds it (HolderProcess)
        Failed,   // the claim file cannot be made or used (ErrorText): the journal folder is
                  // refused or cannot be written
    };
    Result Claim(const std::string& address, int port);
    // Frees the camera (also done by the destructor).
    void Release();

    bool Held() const { return fd_ >= 0; }
    // The process id that the run holding the camera wrote, once Claim said Busy; 0 when it
    // could not be read.
    long HolderProcess() const { return holder_; }
    const std::string& ErrorText() const { return error_; }

  private:
    int fd_ = -1;
    long holder_ = 0;
    std::string error_;
};

// "In use by another upgrade run (process N)": what a camera claimed by another run is told
// ("process unknown" when its id could not be read).
std::string InUseText(long process);

}  // namespace quor
