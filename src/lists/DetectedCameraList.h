#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/DiscoveryState.h"
#include "lists/CameraEntry.h"
#include "lists/CameraListListener.h"
#include "lists/InquiryQueue.h"
#include "lists/ListSelection.h"
#include "platform/WindowHost.h"

namespace quor {

class CameraHttpClient;

// The "Testing..." tick of the detected list: starts and collects the tests, two at a time.
// Most cameras the detected list holds.
constexpr int kMaxDetected = DiscoveryState::kMaxDetected;

// The detected-camera list: the cameras that the automatic-mode page lists, one record per row
// in display order, with the user's choice of targets (check boxes), the selection and focus,
// their credentials and the results of their tests. Sorting moves whole records, so the
// selection, the focus and a pending test stay with their camera. The selection and focus are
// kept with the records until the view that shows the list keeps them (Selection().KeepIn).
//
// Interface thread only. Tests run on threads of their camera clients; the list's inquiry queue
// starts them, polls them from its WindowTimer::DetectedProbe tick on `host` (the owner passes
// every tick to OnTimer) and never waits for a camera.
class DetectedCameraList {
  public:
    // `host` runs the test timer (may be null: no tests); `modelNames` is handed to every test
    // client.
    DetectedCameraList(WindowHost* host, std::vector<std::string> modelNames);
    // Stops the test timer and cancels and frees every queued test.
    ~DetectedCameraList();
    DetectedCameraList(const DetectedCameraList&) = delete;
    DetectedCameraList& operator=(const DetectedCameraList&) = delete;

    void AddListener(CameraListListener* listener);
    void RemoveListener(CameraListListener* listener);

    // ---- Rows ------------------------------------------------------------------------------
    // Inserts `camera` (its MAC, address, port, DHCP flag, model, serial, version and added
    // order) at `position` (clamped to the row count), checked, untested and without a login,
    // unless it duplicates a row: the same MAC text; with no MAC, the same serial; with
    // neither, any row at all. True when the row was added.
    bool AddRow(int position, CameraEntry camera);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The record at `row` (0 <= row < RowCount()).
    const CameraEntry& Row(int row) const { return rows_[row].entry; }
    // Removes every row and cancels every test.
    void DeleteAllRows();

    // ---- Selection and focus ---------------------------------------------------------------
    bool IsSelected(int row) const;
    int SelectedCount() const;
    bool AnySelected() const { return SelectedCount() > 0; }
    // -1 when no row is selected / after the last selected row.
    int FirstSelected() const;
    int NextSelected(int after) const;
    std::vector<int> SelectedRows() const { return selection_.SelectedRows(); }
    // -1 when no row has the focus.
    int FocusedRow() const { return selection_.FocusedRow(); }
    // Where the selection and focus are kept.
    RowSelection& Selection() { return selection_; }
    // Select or unselect one row, or move the focus (no SelectionReset follows).
    void SetSelected(int row, bool selected);
    void SetFocusedRow(int row);
    // Selects every row, row 0 focused, and tells the owner.
    void SelectAll();
    // Row 0 selected and focused.
    void SelectFirst();
    // Only `row` selected, and focused (what an arrow key does): PREV and NEXT of the login
    // dialog.
    void SelectOnly(int row);
    // The view calls this after a click or a released key: tells the owner whether a row is
    // selected.
    void NotifySelection();

    // ---- Check boxes -----------------------------------------------------------------------
    // A click on the check box of `row`: with exactly one row selected that row's box flips;
    // otherwise a click on a selected row gives every selected row the opposite of the clicked
    // row's state, and a click on an unselected row flips only that row.
    void ClickCheckBox(int row);
    // The space bar released: when the focused row is selected, every selected row gets the
    // opposite of the focused row's state.
    void SpaceReleased();

    // ---- Sorting ---------------------------------------------------------------------------
    // Sorts by `column` (0 check box, 1 MAC, 2 address, 3 model, 4 serial, 5 version, 6 name)
    // as the columns' texts read, "DHCP" after every address; the same column again reverses
    // the direction. Stable. Column 0 sorts unchecked rows first, and leaves the order alone
    // when all rows are alike. Rows are renumbered 0..n-1.
    void SortByColumn(int column);
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }

    // ---- Credentials and targets -----------------------------------------------------------
    std::u16string Name(int row) const { return rows_[row].entry.name; }
    std::u16string Password(int row) const { return rows_[row].entry.password; }
    // Stores the name and password (each cut to kMaxCredentialLength characters).
    void SetCredentials(int row, const std::u16string& name, const std::u16string& password);
    // What the batch list needs of `row`; `isTarget` tells whether it is checked.
    CameraTarget GetTarget(int row) const;
    // The camera's own web page.
    std::string WebPageUrl(int row) const;
    // True when at least one row is checked and every checked row has a name and a password.
    bool IsReadyForUpgrade() const;

    // ---- Shared addresses ------------------------------------------------------------------
    // One "#a.b.c.d\r\n" line per pair of rows with the same four octets (ports and DHCP do
    // not matter); empty when every address is unique.
    std::u16string DuplicateAddressLines() const;
    // True when every address is unique; otherwise shows the warning on `owner` and returns
    // false.
    bool CheckDuplicateAddresses(WindowHost* owner) const;

    // ---- Tests ("Testing...") --------------------------------------------------------------
    // Queues an "inq=network" test of every selected row (a row already queued is not queued
    // again) and starts the test tick.
    void ProbeSelected();
    // The owner's timer handler passes every tick here; false for ids that are not the list's.
    bool OnTimer(WindowTimer id);
    // Tests queued or running.
    int PendingTests() const { return tests_.Pending(); }
    bool HasPendingTest(int row) const;

  private:
    struct Record {
        CameraEntry entry;
        uint64_t id = 0;  // never reused: ties a test and the selection to its record
    };
    int RowOfId(uint64_t id) const;
    void FinishTest(uint64_t rowId, CameraHttpClient& client, const std::string& reply);
    void Changed(int first, int last);

    std::vector<std::string> modelNames_;
    std::vector<CameraListListener*> listeners_;
    std::vector<Record> rows_;
    uint64_t nextId_ = 1;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    InquiryQueue tests_;
    RowSelection selection_;
};

}  // namespace quor
