#pragma once

#include <algorithm>
#include <vector>

#include "camera/UpgradeStatus.h"
#include "lists/BatchOutcome.h"
#include "platform/Clock.h"

namespace quor {

// What a camera list tells the view that shows it and the page that owns it. Every call is
// made on the interface thread, from inside the list operation that caused it. The defaults
// do nothing, so a listener overrides only what it shows.
class CameraListListener {
  public:
    virtual ~CameraListListener() = default;

    // Rows first..last are about to be inserted / have been inserted.
    virtual void RowsAboutToBeInserted(int /*first*/, int /*last*/) {}
    virtual void RowsInserted() {}
    // Rows first..last are about to be removed / have been removed.
    virtual void RowsAboutToBeRemoved(int /*first*/, int /*last*/) {}
    virtual void RowsRemoved() {}
    // Every row is about to go / has gone.
    virtual void AboutToReset() {}
    virtual void ResetDone() {}
    // The rows are about to be reordered / have been: `newPosition[old]` is where the record
    // that was at row `old` now is.
    virtual void AboutToReorder() {}
    virtual void Reordered(const std::vector<int>& /*newPosition*/) {}
    // The texts or states of rows first..last changed.
    virtual void RowsChanged(int /*first*/, int /*last*/) {}
    // The list changed its selection or focus itself (select all, select first, stepping
    // through the rows, a sort); the view shows the list's selection again.
    virtual void SelectionReset() {}

    // To the owner: a check box changed, so readiness for the upgrade may have.
    virtual void UpdateNext() {}
    // To the owner: the user clicked or released a key on the list, or all rows were
    // selected; `anySelected` tells whether a row is selected now.
    virtual void SelectionNotified(bool /*anySelected*/) {}
    // To the owner: the last queued test or probe has ended.
    virtual void TestFinished() {}

    // ---- The batch list tells its owner -----------------------------------------------------
    // The status of `row` became `status` at `at` (told in the order the changes happened,
    // from the scheduler tick that follows them); the row's status reads it from now on.
    virtual void RowStatusChanged(int /*row*/, UpgradeStatus /*status*/, Clock::TimePoint /*at*/) {}
    // `row` left the queue with `outcome` (after its last status change was told).
    virtual void RowFinished(int /*row*/, const BatchOutcome& /*outcome*/) {}
    // Every row of a started batch has left the queue: the batch is over.
    virtual void BatchOver() {}
};

// Tells every listener; a copy of the list is walked, so a listener may remove itself.
template <typename Fn>
void TellListeners(const std::vector<CameraListListener*>& listeners, Fn fn) {
    const std::vector<CameraListListener*> copy = listeners;
    for (CameraListListener* listener : copy) fn(*listener);
}

// Sorts the rows of a list stably by `less` (reversed when not `ascending`: equal keys keep
// their order either way), so that each record moves with everything that belongs to it.
// `placed(row, position)` is called for every record at its new position before the listeners
// hear of the new order; they are told before and after the move, then to show the selection
// again.
template <typename Row, typename Less, typename Placed>
void SortRows(std::vector<Row>& rows, bool ascending, Less less, Placed placed,
              const std::vector<CameraListListener*>& listeners) {
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return ascending ? less(rows[a], rows[b]) : less(rows[b], rows[a]);
    });
    TellListeners(listeners, [](CameraListListener& l) { l.AboutToReorder(); });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    std::vector<int> newPosition(rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newPosition[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(rows[order[i]]));
        placed(sorted.back(), static_cast<int>(i));
    }
    rows = std::move(sorted);
    TellListeners(listeners, [&](CameraListListener& l) { l.Reordered(newPosition); });
    TellListeners(listeners, [](CameraListListener& l) { l.SelectionReset(); });
}

}  // namespace quor
