/*
 * Before a batch starts, recovers the listed cameras that unfinished runs left open, on a worker
 * thread, while the caller's loop runs on this thread. The worker stores each outcome under the
 * mutex and posts a task that hands it to `told` on the loop's thread. tellDone lets each outcome
 * be told at most once, whether by that task or by the last pass after the join.
 */
#include "cli/PreBatchRecovery.h"

#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "journal/OpenCameraRecovery.h"
#include "journal/RecoverySession.h"
#include "platform/TimerLoopHost.h"

namespace quor {

int RecoverListedOpenCameras(TimerLoopHost& host, const std::vector<ListedCamera>& listed,
                             const std::function<void(const std::string&)>& notice,
                             const std::function<void(size_t listedIndex, const OpenCamera& open,
                                                      const RecoveryOutcome& outcome)>& told) {
    std::vector<std::pair<size_t, OpenCamera>> open;
    const std::vector<OpenCamera> all = ListOpenCameras();
    for (size_t i = 0; i < listed.size(); ++i) {
        for (const OpenCamera& o : all) {
            // A listed camera pairs with an open entry on both address and port; one matched by
            // several entries is recovered once for each.
            if (o.camera.address == listed[i].address && o.camera.port == listed[i].port)
                open.emplace_back(i, o);
        }
    }
    if (open.empty()) return 0;
    notice(std::to_string(open.size()) +
           (open.size() == 1 ? " listed camera was" : " listed cameras were") +
           " left open by an upgrade run that did not finish: recovering first.");

    OpenCameraRecovery recovery(EmbeddedRecoveryFirmware());
    // The outcomes come from the worker, and are told on the loop's thread as they come.
    std::mutex mutex;
    std::vector<std::optional<RecoveryOutcome>> outcomes(open.size());
    std::vector<bool> ended(open.size(), false), tellDone(open.size(), false);
    auto tell = [&](size_t k) {
        std::optional<RecoveryOutcome> outcome;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Returns when there is nothing yet to tell, or it was told already. `told` itself
            // runs outside the lock, so the worker is not held up by it.
            if (!ended[k] || tellDone[k]) return;
            tellDone[k] = true;
            outcome = outcomes[k];
        }
        if (outcome) told(open[k].first, open[k].second, *outcome);
    };
    int alerts = 0;
    // Runs on the loop's thread and refers to this function's locals, which is why it is reset
    // before returning.
    host.SetAlertHandler([&] {
        ++alerts;
        notice("stopping: no camera is started.");
        recovery.Stop();
    });
    std::thread worker([&] {
        for (size_t k = 0; k < open.size(); ++k) {
            std::optional<RecoveryOutcome> outcome = recovery.Recover(open[k].second);
            {
                std::lock_guard<std::mutex> lock(mutex);
                outcomes[k] = std::move(outcome);
                ended[k] = true;
            }
            host.Post([&tell, k] { tell(k); });
        }
        // Ends Run once every camera has its outcome.
        host.Quit(0);
    });
    host.Run();
    // Joined first, so every outcome is stored before the last pass.
    worker.join();
    // What the loop had no time to tell before it ended.
    for (size_t k = 0; k < open.size(); ++k) tell(k);
    host.SetAlertHandler(nullptr);
    return alerts;
}

}  // namespace quor
