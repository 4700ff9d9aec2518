#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lists/CameraEntry.h"
#include "lists/CameraListListener.h"
#include "lists/InquiryQueue.h"
#include "lists/ListSelection.h"
#include "platform/WindowHost.h"

namespace quor {

class CameraHttpClient;
class DetectedCameraList;

// The probe tick of the add-other-cameras list.

// The list of the add-other-cameras dialog: cameras entered by hand, from a file or from the
// clipboard, each probed with "inq=system" as soon as its address is stored. Rows are
// AddedCameraEntry records in display order, numbered 1..n; one row at most is selected.
//
// Interface thread only. Probes run on threads of their camera clients; the list's inquiry
// queue polls them from its WindowTimer::AddedProbe tick on `host` (the owner passes every tick to
// OnTimer) and never waits for a camera. A probe belongs to its record: deleting the row or storing
// a new address into it cancels it, and a sort or a renumbering never moves its result elsewhere.
class AddedCameraList {
  public:
    // `capacity`: the most rows the list may hold (256 minus the detected rows).
    AddedCameraList(WindowHost* host, std::vector<std::string> modelNames, int capacity);
    // Stops the probe tick; cancels and frees every probe.
    ~AddedCameraList();
    AddedCameraList(const AddedCameraList&) = delete;
    AddedCameraList& operator=(const AddedCameraList&) = delete;

    void AddListener(CameraListListener* listener);
    void RemoveListener(CameraListListener* listener);

    // The addresses of the detected list, which the rows are compared with.
    void SetListedAddresses(std::vector<Ipv4Octets> addresses);

    int Capacity() const { return capacity_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const AddedCameraEntry& Row(int row) const { return rows_[row].entry; }
    // "%d/%d": free rows and the capacity.
    std::u16string CounterText() const;

    // ---- Rows ------------------------------------------------------------------------------
    // Appends a blank row (not entered) with the default address and port; returns its
    // position, or -1 when the list is full.
    int AppendBlankRow();
    // Stores an address into `row`: a new address (or a row not yet entered) is queued for a
    // probe; then the duplicate marks are renewed, and the address becomes the default of the
    // next blank row.
    void StoreAddress(int row, const Ipv4Octets& address, int webPort);
    // Removes every row that was never entered.
    void RemoveNotEntered();
    // Removes `row` with its probe, renumbers the rows behind it, renews the duplicate marks
    // and selects the row that was below it, or the new last row.
    void DeleteRow(int row);
    bool Entered(int row) const { return rows_[row].entry.entered; }
    // Entered, unique, answered by a supported camera, and no probe pending.
    bool Valid(int row) const;
    bool AllValid() const;

    // ---- Selection (one row at most) -------------------------------------------------------
    // Kept with the records until the view that shows the list keeps it (Selection().KeepIn).
    int SelectedRow() const;
    // Selects `row` (none when it is not a row) without telling anyone.
    void SetSelectedRow(int row);
    // The list's own choice; the view follows.
    void SelectRow(int row);
    void SelectLast() { SelectRow(RowCount() - 1); }
    RowSelection& Selection() { return selection_; }

    // ---- Sorting ---------------------------------------------------------------------------
    // Column 0 sorts by number, first descending; columns 1 (address), 2 (model or probe
    // state), 3 (serial) and 4 (version) as their texts read, first ascending; the same column
    // again reverses. Stable; nothing is renumbered.
    void SortByColumn(int column);
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }

    // ---- Probes ----------------------------------------------------------------------------
    bool OnTimer(WindowTimer id);
    int PendingProbes() const { return probes_.Pending(); }
    bool HasPendingProbe(int row) const;
    // OK may be pressed: off until the first probe has been queued and every probe has ended.
    bool OkEnabled() const { return okEnabled_; }

    // Hands every valid row, in row order, to `list` (no MAC, addedOrder 0, 1, 2...); returns
    // how many were handed over.
    int HandOver(DetectedCameraList& list) const;

    // The address and port the next blank row gets.
    const Ipv4Octets& DefaultAddress() const { return defaultAddress_; }
    int DefaultPort() const { return defaultPort_; }

  private:
    struct Record {
        AddedCameraEntry entry;
        uint64_t id = 0;
    };
    int RowOfId(uint64_t id) const;
    // Removes the row with its probe and renumbers the rows behind it; tells the listeners.
    void RemoveRecord(int row);
    void StartedProbe(uint64_t rowId);
    void FinishProbe(uint64_t rowId, CameraHttpClient& client, const std::string& reply);
    void MarkDuplicates();
    void ChangedAll();

    std::vector<std::string> modelNames_;
    int capacity_;
    std::vector<Ipv4Octets> listed_;
    std::vector<CameraListListener*> listeners_;
    std::vector<Record> rows_;
    uint64_t nextId_ = 1;
    Ipv4Octets defaultAddress_{192, 168, 0, 100};
    int defaultPort_ = 80;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    InquiryQueue probes_;
    RowSelection selection_;
    bool okEnabled_ = false;
};

}  // namespace quor
