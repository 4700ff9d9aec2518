#pragma once

#include <functional>

namespace quor {

// Runs a step that must finish before the interface goes on (an inquiry behind Next, a
// settings download, the checks of a batch start) on a worker thread, while the calling
// interface thread waits in a local event loop that takes no user input, under the wait cursor:
// the window repaints and its timers run, clicks and keys wait until the step is over, exactly
// as behind a blocking call. Returns once `step` has returned. The step must end by itself or
// through its owner's cancellation (a camera client's Shutdown, a download's abort), which the
// owner may trigger from a timer or a close meanwhile.
void RunWhileInterfaceWaits(const std::function<void()>& step);

}  // namespace quor
