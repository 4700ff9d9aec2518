/*
 * Keeps the rows typed, loaded or pasted into the add-other-cameras dialog, and probes each stored
 * address with an "inq=system" inquiry. Each row carries an id that is never reused, and the
 * inquiry queue reports by that id. StartedProbe and FinishProbe therefore find their record by id
 * even after a sort or a deletion, and a probe whose row is gone is dropped. Storing an address or
 * removing rows is followed by MarkDuplicates and a RowsChanged over the whole list. HandOver
 * copies the rows that pass Valid into the detected list.
 */
#include "lists/AddedCameraList.h"

#include <algorithm>
#include <cstdio>

#include "camera/CameraHttpClient.h"
#include "lists/DetectedCameraList.h"
#include "platform/WindowHost.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

// The sort key of the address column: a blank row shows no address.
std::u16string AddressKey(const AddedCameraEntry& e) {
    // A blank row keys as the empty string, so in ascending order it sorts before every entered
    // address.
    return e.entered ? AddressText16(e.address, e.webPort) : std::u16string();
}

// SortByColumn only passes 0..4, so the default branch is column 4, the version text.
bool ColumnLess(const AddedCameraEntry& a, const AddedCameraEntry& b, int column) {
    switch (column) {
        case 0:
            return a.number < b.number;
        case 1:
            return AddressKey(a) < AddressKey(b);
        case 2:
            return ModelColumnText(a) < ModelColumnText(b);
        case 3:
            return a.serial < b.serial;
        default:
            return a.version < b.version;
    }
}

// Runs the reported label through FirmwareVersion so the version column holds the same text as the
// rest of the tool.
std::string WithoutVer(const std::string& version) {
    return FirmwareVersion::FromLabel(version).Text();
}

}  // namespace

// A negative capacity becomes 0, and AppendBlankRow then always returns -1; the selection lambdas
// map a position to the record id.
AddedCameraList::AddedCameraList(WindowHost* host, std::vector<std::string> modelNames,
                                 int capacity)
    : modelNames_(std::move(modelNames)),
      capacity_(std::max(capacity, 0)),
      probes_(host, WindowTimer::AddedProbe, kProbePeriodMs, "inq=system"),
      selection_([this](int row) { return rows_[row].id; }, [this] { return RowCount(); }) {
    // The handlers get the record id rather than a position, because rows may have been sorted or
    // deleted since the probe was queued.
    probes_.SetStartedHandler([this](uint64_t rowId) { StartedProbe(rowId); });
    probes_.SetDoneHandler(
        [this](uint64_t rowId, CameraHttpClient& client, const FormReply& reply) {
            FinishProbe(rowId, client, reply.text);
        });
}

AddedCameraList::~AddedCameraList() = default;

// Null and already registered listeners are ignored, so a listener is never told twice.
void AddedCameraList::AddListener(CameraListListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void AddedCameraList::RemoveListener(CameraListListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void AddedCameraList::SetListedAddresses(std::vector<Ipv4Octets> addresses) {
    listed_ = std::move(addresses);
    MarkDuplicates();
    ChangedAll();
}

void AddedCameraList::ChangedAll() {
    // An empty list tells nothing, since the range would be 0..-1.
    if (rows_.empty()) return;
    const int last = RowCount() - 1;
    TellListeners(listeners_, [&](CameraListListener& l) { l.RowsChanged(0, last); });
}

std::u16string AddedCameraList::CounterText() const {
    char text[32];
    // With capacity 10 and 3 rows the counter reads "7/10".
    std::snprintf(text, sizeof text, "%d/%d", capacity_ - RowCount(), capacity_);
    return Utf8ToUtf16(text);
}

// ---- Rows ----------------------------------------------------------------------------------

int AddedCameraList::AppendBlankRow() {
    if (RowCount() >= capacity_) return -1;
    Record row;
    // Ids start at 1 and only grow; RowOfId treats 0 as no row.
    row.id = nextId_++;
    // The new row goes to the end and gets number n+1, whatever order a sort left the others in.
    row.entry.number = RowCount() + 1;
    row.entry.address = defaultAddress_;
    row.entry.webPort = defaultPort_;
    const int position = RowCount();
    TellListeners(listeners_,
                  [&](CameraListListener& l) { l.RowsAboutToBeInserted(position, position); });
    rows_.push_back(std::move(row));
    TellListeners(listeners_, [](CameraListListener& l) { l.RowsInserted(); });
    return position;
}

void AddedCameraList::StoreAddress(int row, const Ipv4Octets& address, int webPort) {
    if (row < 0 || row >= RowCount()) return;
    Record& r = rows_[row];
    // An unchanged address of an entered row is not probed again; a new port is a new address.
    const bool changed = address != r.entry.address || webPort != r.entry.webPort;
    r.entry.address = address;
    r.entry.webPort = webPort;
    if (changed || !r.entry.entered) {
        r.entry.entered = true;
        // Records Greyed() as it stood before the model, serial and version are cleared below.
        r.entry.queuedAfterRejection = r.entry.Greyed();
        r.entry.probe = ProbeState::Queued;
        r.entry.model.clear();
        r.entry.serial.clear();
        r.entry.version.clear();
        // Any earlier probe of this record is cancelled first, so at most one probe per id is
        // outstanding.
        probes_.Cancel(r.id);
        // No credentials: the system inquiry needs none.
        probes_.Add(r.id, std::make_unique<CameraHttpClient>(
                              r.entry.number, AddressText(address, webPort),
                              BasicCredentials::FromNameAndPassword(u"", u""), modelNames_));
        // Nothing may be confirmed while a probe is outstanding.
        okEnabled_ = false;
    }
    MarkDuplicates();
    // The stored address becomes the next default even when it did not change.
    defaultAddress_ = address;
    defaultPort_ = webPort;
    ChangedAll();
}

void AddedCameraList::RemoveNotEntered() {
    // Walking backwards keeps the indices still to visit valid while rows are erased.
    for (int row = RowCount() - 1; row >= 0; --row) {
        if (rows_[row].entry.entered) continue;
        RemoveRecord(row);
    }
    MarkDuplicates();
    ChangedAll();
}

void AddedCameraList::RemoveRecord(int row) {
    probes_.Cancel(rows_[row].id);
    const int removed = rows_[row].entry.number;
    TellListeners(listeners_, [&](CameraListListener& l) { l.RowsAboutToBeRemoved(row, row); });
    rows_.erase(rows_.begin() + row);
    // Numbers stay 1..n without gaps; everything else of a renumbered row stays as it was.
    for (Record& r : rows_) {
        if (r.entry.number > removed) --r.entry.number;
    }
    TellListeners(listeners_, [](CameraListListener& l) { l.RowsRemoved(); });
}

void AddedCameraList::DeleteRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    RemoveRecord(row);
    MarkDuplicates();
    ChangedAll();
    // Deleting the last of four rows selects the new last row, position 2. An emptied list passes
    // -1, which selects nothing.
    SelectRow(std::min(row, RowCount() - 1));
}

bool AddedCameraList::Valid(int row) const {
    if (row < 0 || row >= RowCount()) return false;
    const AddedCameraEntry& e = rows_[row].entry;
    return e.entered && e.shared == SharedAddress::Unique && e.Supported() && !HasPendingProbe(row);
}

bool AddedCameraList::AllValid() const {
    for (int row = 0; row < RowCount(); ++row)
        if (!Valid(row)) return false;
    return true;
}

void AddedCameraList::MarkDuplicates() {
    // Every mark is renewed from scratch, so a row whose twin was deleted becomes unique again.
    for (Record& r : rows_) r.entry.shared = SharedAddress::Unique;
    // Only entered rows are cameras: a blank row waiting for its address marks nothing.
    for (size_t s = 0; s < rows_.size(); ++s) {
        if (!rows_[s].entry.entered) continue;
        for (size_t r = 0; r < rows_.size(); ++r) {
            if (r != s && rows_[r].entry.entered &&
                SameAddress(rows_[r].entry.address, rows_[s].entry.address))
                rows_[s].entry.shared = SharedAddress::SharedInList;
        }
    }
    // The detected addresses are checked against every row, blank ones included, and this mark
    // overrides SharedInList.
    for (Record& r : rows_) {
        for (const Ipv4Octets& listed : listed_)
            if (SameAddress(r.entry.address, listed))
                r.entry.shared = SharedAddress::SharedWithDetected;
    }
}

// ---- Selection -----------------------------------------------------------------------------

int AddedCameraList::RowOfId(uint64_t id) const {
    if (id == 0) return -1;
    for (int row = 0; row < RowCount(); ++row)
        if (rows_[row].id == id) return row;
    return -1;
}

int AddedCameraList::SelectedRow() const {
    const std::vector<int> rows = selection_.SelectedRows();
    // Only one row is ever selected, so the first selected row is the selection.
    return rows.empty() ? -1 : rows.front();
}

void AddedCameraList::SetSelectedRow(int row) {
    if (row >= 0 && row < RowCount())
        selection_.Select({row}, row);
    else
        selection_.Select({}, -1);
}

void AddedCameraList::SelectRow(int row) {
    SetSelectedRow(row);
    TellListeners(listeners_, [](CameraListListener& l) { l.SelectionReset(); });
}

// ---- Sorting -------------------------------------------------------------------------------

void AddedCameraList::SortByColumn(int column) {
    if (column < 0 || column > 4) return;
    // Clicking the same column again flips the direction; a new column sets it.
    if (column == sortColumn_) {
        sortAscending_ = !sortAscending_;
    } else {
        sortColumn_ = column;
        // The list starts in ascending number order, so the first click on "ID" reverses it.
        sortAscending_ = column != 0;
    }
    // With fewer than two rows only the column and direction are recorded.
    if (rows_.size() < 2) return;
    auto less = [column](const Record& a, const Record& b) {
        return ColumnLess(a.entry, b.entry, column);
    };
    SortRows(
        rows_, sortAscending_, less, [](Record&, int) {}, listeners_);
}

// ---- Probes --------------------------------------------------------------------------------

bool AddedCameraList::HasPendingProbe(int row) const {
    return row >= 0 && row < RowCount() && probes_.Has(rows_[row].id);
}

bool AddedCameraList::OnTimer(WindowTimer id) {
    if (!probes_.OnTimer(id)) return false;
    // Recomputed on every tick of this list's timer; it turns true at the first tick that finds no
    // probe pending.
    okEnabled_ = probes_.Pending() == 0;
    return true;
}

void AddedCameraList::StartedProbe(uint64_t rowId) {
    const int row = RowOfId(rowId);
    // A record deleted since queuing has no row, and the notice is dropped.
    if (row < 0) return;
    rows_[row].entry.probe = ProbeState::Searching;
    TellListeners(listeners_, [&](CameraListListener& l) { l.RowsChanged(row, row); });
}

void AddedCameraList::FinishProbe(uint64_t rowId, CameraHttpClient& client,
                                  const std::string& reply) {
    const int row = RowOfId(rowId);
    if (row < 0) return;
    int index = 0;
    std::string model, version, serial;
    const int identified = client.ParseIdentity(reply, index, model, version, serial);
    AddedCameraEntry& e = rows_[row].entry;
    // A camera is identified exactly when its reply names one of the tool's models.
    if (reply.empty())
        e.probe = ProbeState::NoResponse;
    else if (!identified)
        e.probe = ProbeState::NotACamera;
    else
        e.probe = ProbeState::Answered;
    // The parsed fields are stored whatever the outcome, so an unidentified reply leaves whatever
    // ParseIdentity filled in.
    e.model = Utf8ToUtf16(model);
    e.serial = Utf8ToUtf16(serial);
    e.version = Utf8ToUtf16(WithoutVer(version));
    TellListeners(listeners_, [&](CameraListListener& l) { l.RowsChanged(row, row); });
}

int AddedCameraList::HandOver(DetectedCameraList& list) const {
    int handed = 0;
    for (int row = 0; row < RowCount(); ++row) {
        if (!Valid(row)) continue;
        const AddedCameraEntry& e = rows_[row].entry;
        CameraEntry camera;
        // Copies only the CameraDetails part of the entry; the other CameraEntry fields keep their
        // defaults.
        static_cast<CameraDetails&>(camera) = e;
        // addedOrder counts only handed rows: if rows 0 and 2 are valid, they get 0 and 1.
        camera.addedOrder = handed;
        list.AddRow(list.RowCount(), std::move(camera));
        ++handed;
    }
    return handed;
}

}  // namespace quor
