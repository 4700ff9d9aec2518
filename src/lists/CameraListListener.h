#pragma once

#include <vector>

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
};

}  // namespace quor
