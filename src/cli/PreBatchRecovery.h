#pragma once

#include <functional>
#include <string>
#include <vector>

#include "journal/CameraRecovery.h"
#include "journal/JournalStore.h"

namespace quor {

class TimerLoopHost;

// A camera of a batch's list, as the journals name it.
struct ListedCamera {
    std::string address;  // "a.b.c.d"
    int port = 80;
};

// Before a batch without a window: each listed camera that a run which did not finish left open
// (ListOpenCameras) is recovered exactly as --recover does (OpenCameraRecovery), one after the
// other on a worker, while `host` runs its loop on the calling thread; `told` hears of each
// camera's outcome there, as it comes (the index is the camera's in `listed`). An alert of the
// loop (a stop signal) stops the recovery under way and starts no other; `notice` says what goes
// on. Returns the number of alerts received.
int RecoverListedOpenCameras(TimerLoopHost& host, const std::vector<ListedCamera>& listed,
                             const std::function<void(const std::string&)>& notice,
                             const std::function<void(size_t listedIndex, const OpenCamera& open,
                                                      const RecoveryOutcome& outcome)>& told);

}  // namespace quor
