#include "discovery/DiscoveryState.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quor {

std::vector<DiscoveredCamera> DiscoveryState::Snapshot() const {
    std::lock_guard lock(mutex_);
    return std::vector<DiscoveredCamera>(table_, table_ + recordCount_.load());
}

void DiscoveryState::RequestStop() {
    if (receiverThread.load() == 0) return;
    stopRequest.store(1);
    // The receiver may have ended between the check and the store (a failed send ends it on
    // its own); a request left behind would read as "still stopping" for the rest of the run.
    if (receiverThread.load() == 0) stopRequest.store(0);
}

void DiscoveryState::RequestStopAndWait() {
    RequestStop();
    std::unique_lock lock(endMutex_);
    ended_.wait(lock, [this] { return receiverThread.load() == 0; });
}

void DiscoveryState::ReceiverEnded() {
    // Woken under the lock: a waiter returns only once this is over, so the owner may destroy
    // the state as soon as its wait ends.
    std::lock_guard lock(endMutex_);
    stopRequest.store(0);
    receiverThread.store(0);
    ended_.notify_all();
}

void DiscoveryState::SetAcceptedModels(std::vector<std::string> models) {
    std::lock_guard lock(mutex_);
    acceptedModels_ = std::move(models);
}

bool DiscoveryState::IsAcceptedModel(std::string_view model) const {
    std::lock_guard lock(mutex_);
    const size_t count = std::min<size_t>(acceptedModels_.size(), kMaxAcceptedModels);
    for (size_t i = 0; i < count; ++i) {
        // An empty name ends the list, as the end of the model resource does.
        if (acceptedModels_[i].empty()) break;
        if (acceptedModels_[i] == model) return true;
    }
    return false;
}

ReplyOutcome DiscoveryState::StoreRecord(const DiscoveredCamera& record) {
    // A reply without a MAC text cannot be told apart from the next one; it is never listed.
    if (record.macAddress[0] == '\0') return ReplyOutcome::Ignored;
    std::lock_guard lock(mutex_);
    const int count = recordCount_.load();
    for (int i = 0; i < count; ++i) {
        if (std::strncmp(table_[i].macAddress, record.macAddress, sizeof record.macAddress) == 0) {
            table_[i] = record;
            return ReplyOutcome::Updated;
        }
    }
    if (count >= kMaxDetected) return ReplyOutcome::TableFull;
    table_[count] = record;
    recordCount_.store(count + 1);
    return ReplyOutcome::Added;
}

}  // namespace quor
