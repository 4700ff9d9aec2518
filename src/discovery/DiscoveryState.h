#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/DiscoveredCamera.h"

namespace quor {

// What storing one discovery reply did to the table.
enum class ReplyOutcome {
    Added,      // a new camera took the next free slot; the record count went up
    Updated,    // a camera already recorded (same MAC text) was rewritten in place
    Ignored,    // not a reply, a model that is not accepted, or a reply without MAC
    TableFull,  // a new camera while all kMaxDetected slots are taken: dropped
    Oversized,  // a datagram longer than the receive buffer: dropped
};

// The shared state of one discovery run: the handshake flags between the owner (the wizard,
// on the interface thread) and the receiver thread, and the table of detected cameras.
// Owned by the wizard; it must outlive the DiscoveryClient started on it.
//
// Life: not started -> receiving (receiverThread != 0, stopRequest 0) -> stop requested
// (stopRequest 1) -> ended (socket closed, stopRequest 0, receiverThread 0).
class DiscoveryState {
  public:
    static constexpr int kMaxDetected = 256;
    // Only the first entries of the model list are looked at.
    static constexpr int kMaxAcceptedModels = 10;

    DiscoveryState() = default;
    DiscoveryState(const DiscoveryState&) = delete;
    DiscoveryState& operator=(const DiscoveryState&) = delete;

    // Set to 1 by the owner to ask the receiver to end; the receiver sets it back to 0 as its
    // last act before clearing receiverThread.
    std::atomic<int> stopRequest{0};
    // 1 while received datagrams are handled; datagrams received while 0 are dropped.
    std::atomic<int> acceptReplies{0};
    // Non-zero from StartDiscovery until the receiver has ended (the receiver clears it).
    std::atomic<uintptr_t> receiverThread{0};

    // Number of distinct cameras recorded so far (records 0 .. count-1 are filled).
    int RecordCount() const { return recordCount_.load(); }
    // A consistent copy of the recorded cameras (records 0 .. count-1), taken under the lock;
    // safe while the receiver still runs.
    std::vector<DiscoveredCamera> Snapshot() const;

    // True while the receiver runs.
    bool IsReceiverRunning() const { return receiverThread.load() != 0; }
    // Asks a running receiver to end; does not wait. Nothing happens once it has ended.
    void RequestStop();
    // Asks a running receiver to end and waits until it has cleared the stop request and its
    // handle (the receiver answers within one 5 ms receive time-out). Returns at once when no
    // receiver runs. The wait sleeps on the receiver's end, it does not poll.
    void RequestStopAndWait();
    // The receiver's last act: clears the stop request, then its handle, and wakes the waiters.
    void ReceiverEnded();

    // The accepted model names (the model list of the embedded resources). Set by the owner
    // before StartDiscovery; with an empty list no camera is ever recorded.
    void SetAcceptedModels(std::vector<std::string> models);
    // True when `model` equals one of the first kMaxAcceptedModels names exactly (case counts).
    bool IsAcceptedModel(std::string_view model) const;

    // Writes a fully parsed record under the lock: rewrites the record with the same MAC text,
    // or fills the first free slot and counts it; drops it when all slots are taken or the MAC
    // text is empty.
    ReplyOutcome StoreRecord(const DiscoveredCamera& record);

  private:
    std::mutex endMutex_;  // orders ReceiverEnded against RequestStopAndWait
    std::condition_variable ended_;
    mutable std::mutex mutex_;  // guards table_ and acceptedModels_
    std::atomic<int> recordCount_{0};
    DiscoveredCamera table_[kMaxDetected] = {};
    std::vector<std::string> acceptedModels_;
};

}  // namespace quor
