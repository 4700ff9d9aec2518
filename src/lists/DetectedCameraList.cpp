/*
 * Keeps the detected cameras as records in display order, each with a never-reused id, and tells
 * every registered listener before and after it inserts, resets, changes, re-sorts or re-selects
 * rows. The selection is kept by RowSelection through a lambda that maps a row to its record's id,
 * so sorting moves records without losing the selection. Tests are queued on the InquiryQueue by
 * record id; its done handler calls FinishTest, which finds the record's current row again before
 * writing the result. OnTimer must receive the owner's timer ticks or queued tests never advance.
 */
#include "lists/DetectedCameraList.h"

#include <algorithm>

#include "camera/CameraHttpClient.h"
#include "platform/WindowHost.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

// The sort key of an address column: "DHCP" reads after every address (a digit comes before
// "D"), and addresses compare as their texts.
std::pair<bool, std::u16string> AddressKey(const CameraEntry& e) {
    return {e.dhcp, e.dhcp ? std::u16string() : AddressText16(e.address, e.webPort)};
}

// Column 0 compares false before true, so unchecked rows come first when ascending; column 6 and
// any other number fall to the name, but SortByColumn only passes 0..6.
bool ColumnLess(const CameraEntry& a, const CameraEntry& b, int column) {
    switch (column) {
        case 0:
            return a.isTarget < b.isTarget;
        case 1:
            return a.mac < b.mac;
        case 2:
            return AddressKey(a) < AddressKey(b);
        case 3:
            return a.model < b.model;
        case 4:
            return a.serial < b.serial;
        case 5:
            return a.version < b.version;
        default:
            return a.name < b.name;
    }
}

}  // namespace

// The selection maps rows to record ids through rows_ and RowCount, so it follows each record when
// a sort reorders rows_.
DetectedCameraList::DetectedCameraList(WindowHost* host, std::vector<std::string> modelNames)
    : modelNames_(std::move(modelNames)),
      tests_(host, WindowTimer::DetectedProbe, kProbePeriodMs, "inq=network"),
      selection_([this](int row) { return rows_[row].id; }, [this] { return RowCount(); }) {
    // Every finished test comes back here with the id of the record it was queued for, never a row
    // number.
    tests_.SetDoneHandler([this](uint64_t rowId, CameraHttpClient& client, const FormReply& reply) {
        FinishTest(rowId, client, reply.text);
    });
}

DetectedCameraList::~DetectedCameraList() = default;

// A null pointer or a listener already registered is ignored, so each listener is told once per
// event.
void DetectedCameraList::AddListener(CameraListListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void DetectedCameraList::RemoveListener(CameraListListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void DetectedCameraList::Changed(int first, int last) {
    TellListeners(listeners_, [&](CameraListListener& l) { l.RowsChanged(first, last); });
}

// ---- Rows ----------------------------------------------------------------------------------

bool DetectedCameraList::AddRow(int position, CameraEntry camera) {
    // The loop only rejects: a camera with neither MAC nor serial is refused when any row exists,
    // but is accepted into an empty list.
    for (const Record& row : rows_) {
        // A camera is known by its MAC address, one entered by hand (no MAC yet) by its
        // serial; one with neither cannot be told from any other.
        if (!camera.mac.empty()) {
            if (row.entry.mac == camera.mac) return false;
        } else if (!camera.serial.empty()) {
            if (row.entry.serial == camera.serial) return false;
        } else {
            return false;
        }
    }
    position = std::clamp(position, 0, RowCount());
    Record row;
    row.id = nextId_++;
    row.entry = std::move(camera);
    row.entry.number = position;
    row.entry.isTarget = true;
    row.entry.name.clear();
    row.entry.password.clear();
    row.entry.test = TestState::Untested;
    // Listeners hear RowsAboutToBeInserted before the vector changes and RowsInserted after, so a
    // view sees the old rows until the insert is announced.
    TellListeners(listeners_,
                  [&](CameraListListener& l) { l.RowsAboutToBeInserted(position, position); });
    rows_.insert(rows_.begin() + position, std::move(row));
    TellListeners(listeners_, [](CameraListListener& l) { l.RowsInserted(); });
    return true;
}

void DetectedCameraList::DeleteAllRows() {
    // Queued tests are cancelled before the rows go, so no test is left pointing at a record that
    // no longer exists.
    tests_.Clear();
    TellListeners(listeners_, [](CameraListListener& l) { l.AboutToReset(); });
    rows_.clear();
    TellListeners(listeners_, [](CameraListListener& l) { l.ResetDone(); });
}

// ---- Selection and focus -------------------------------------------------------------------

bool DetectedCameraList::IsSelected(int row) const {
    const std::vector<int> rows = SelectedRows();
    // The binary search relies on SelectedRows returning rows in ascending order.
    return std::binary_search(rows.begin(), rows.end(), row);
}

int DetectedCameraList::SelectedCount() const { return static_cast<int>(SelectedRows().size()); }

int DetectedCameraList::FirstSelected() const { return NextSelected(-1); }

int DetectedCameraList::NextSelected(int after) const {
    const std::vector<int> rows = SelectedRows();
    // The first selected row above `after`: with rows {2, 5} selected, NextSelected(2) gives 5 and
    // NextSelected(5) gives -1; FirstSelected passes -1 to start below row 0.
    const auto next = std::upper_bound(rows.begin(), rows.end(), after);
    return next == rows.end() ? -1 : *next;
}

void DetectedCameraList::SetSelected(int row, bool selected) {
    if (row < 0 || row >= RowCount()) return;
    std::vector<int> rows = SelectedRows();
    // Removing the row first keeps it from appearing twice when it is selected again; the current
    // focus is passed back unchanged.
    rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
    if (selected) rows.push_back(row);
    selection_.Select(rows, FocusedRow());
}

void DetectedCameraList::SetFocusedRow(int row) { selection_.Select(SelectedRows(), row); }

void DetectedCameraList::SelectAll() {
    std::vector<int> rows(rows_.size());
    for (size_t row = 0; row < rows.size(); ++row) rows[row] = static_cast<int>(row);
    // An empty list gets focus -1 rather than a row that does not exist.
    selection_.Select(rows, rows_.empty() ? -1 : 0);
    TellListeners(listeners_, [](CameraListListener& l) { l.SelectionReset(); });
    const bool any = AnySelected();
    TellListeners(listeners_, [&](CameraListListener& l) { l.SelectionNotified(any); });
}

void DetectedCameraList::SelectFirst() {
    if (rows_.empty()) return;
    std::vector<int> rows = SelectedRows();
    // Row 0 is added to the current selection, which is not cleared.
    rows.push_back(0);
    selection_.Select(rows, 0);
    TellListeners(listeners_, [](CameraListListener& l) { l.SelectionReset(); });
}

void DetectedCameraList::SelectOnly(int row) {
    if (row < 0 || row >= RowCount()) return;
    selection_.Select({row}, row);
    TellListeners(listeners_, [](CameraListListener& l) { l.SelectionReset(); });
}

void DetectedCameraList::NotifySelection() {
    const bool any = AnySelected();
    TellListeners(listeners_, [&](CameraListListener& l) { l.SelectionNotified(any); });
}

// ---- Check boxes ---------------------------------------------------------------------------

void DetectedCameraList::ClickCheckBox(int row) {
    if (row < 0 || row >= RowCount()) return;
    const std::vector<int> selected = SelectedRows();
    // Example: rows 1 and 3 selected, row 1 checked and row 3 not; a click on row 3 checks both.
    // The whole range is reported because the selected rows need not be adjacent.
    if (selected.size() != 1 && std::binary_search(selected.begin(), selected.end(), row)) {
        const bool value = !rows_[row].entry.isTarget;
        for (int r : selected) rows_[r].entry.isTarget = value;
        Changed(0, RowCount() - 1);
    } else {
        rows_[row].entry.isTarget = !rows_[row].entry.isTarget;
        Changed(row, row);
    }
    TellListeners(listeners_, [](CameraListListener& l) { l.UpdateNext(); });
}

void DetectedCameraList::SpaceReleased() {
    const int focused = FocusedRow();
    const std::vector<int> selected = SelectedRows();
    // Unlike a click, this applies even when only the focused row is selected; with the focus off
    // the selection nothing changes and no listener is told.
    if (focused >= 0 && std::binary_search(selected.begin(), selected.end(), focused)) {
        const bool value = !rows_[focused].entry.isTarget;
        for (int r : selected) rows_[r].entry.isTarget = value;
        Changed(0, RowCount() - 1);
        TellListeners(listeners_, [](CameraListListener& l) { l.UpdateNext(); });
    }
}

// ---- Sorting -------------------------------------------------------------------------------

void DetectedCameraList::SortByColumn(int column) {
    if (column < 0 || column > 6) return;
    // The direction is stored before the early returns, so a repeated click flips it even when the
    // rows were left as they were.
    if (column == sortColumn_) {
        sortAscending_ = !sortAscending_;
    } else {
        sortColumn_ = column;
        sortAscending_ = true;
    }
    if (rows_.size() < 2) return;
    if (column == 0) {
        // With every row checked or every row unchecked, column 0 has no order to give, and the
        // rows keep their places.
        const bool allAlike = std::all_of(rows_.begin(), rows_.end(), [&](const Record& r) {
            return r.entry.isTarget == rows_.front().entry.isTarget;
        });
        if (allAlike) return;
    }
    // Compares the rows' keys; the sort is stable, so equal keys keep their order in either
    // direction.
    auto less = [column](const Record& a, const Record& b) {
        return ColumnLess(a.entry, b.entry, column);
    };
    // SortRows renumbers each record with its new position and notifies the listeners.
    SortRows(
        rows_, sortAscending_, less, [](Record& r, int position) { r.entry.number = position; },
        listeners_);
}

// ---- Credentials and targets ---------------------------------------------------------------

void DetectedCameraList::SetCredentials(int row, const std::u16string& name,
                                        const std::u16string& password) {
    if (row < 0 || row >= RowCount()) return;
    // The cut counts UTF-16 code units, not user-perceived characters.
    rows_[row].entry.name = name.substr(0, kMaxCredentialLength);
    rows_[row].entry.password = password.substr(0, kMaxCredentialLength);
    Changed(row, row);
}

CameraTarget DetectedCameraList::GetTarget(int row) const {
    CameraTarget target;
    // An out-of-range row gives a default-constructed target.
    if (row < 0 || row >= RowCount()) return target;
    const CameraEntry& e = rows_[row].entry;
    // Copies every CameraDetails member of the entry in one step; the fields set after it are the
    // ones this line does not carry.
    static_cast<CameraDetails&>(target) = e;
    target.isTarget = e.isTarget;
    target.name = e.name;
    target.password = e.password;
    return target;
}

std::string DetectedCameraList::WebPageUrl(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    return quor::WebPageUrl(rows_[row].entry.address, rows_[row].entry.webPort);
}

bool DetectedCameraList::IsReadyForUpgrade() const {
    bool anyTarget = false;
    for (const Record& row : rows_) {
        // Unchecked rows need no login; a list with no checked row is never ready.
        if (!row.entry.isTarget) continue;
        anyTarget = true;
        if (row.entry.name.empty() || row.entry.password.empty()) return false;
    }
    return anyTarget;
}

// ---- Shared addresses ----------------------------------------------------------------------

std::u16string DetectedCameraList::DuplicateAddressLines() const {
    std::u16string lines;
    for (size_t i = 0; i < rows_.size(); ++i) {
        // Every pair is reported, so three rows with one address give three lines.
        for (size_t j = i + 1; j < rows_.size(); ++j) {
            if (!SameAddress(rows_[i].entry.address, rows_[j].entry.address)) continue;
            lines += u"#" + AddressText16(rows_[i].entry.address, 80) + u"\r\n";
        }
    }
    return lines;
}

bool DetectedCameraList::CheckDuplicateAddresses(WindowHost* owner) const {
    const std::u16string lines = DuplicateAddressLines();
    if (lines.empty()) return true;
    // Without an owner the check still fails, only silently.
    if (owner) {
        owner->MessageBox({u"There is more than one camera with the same IP address as below.\r\n" +
                               lines + u"Please assign different addresses to avoid any conflict.",
                           MessageCatalogue::Text(msg::kErrorCaption, owner), BoxButtons::Ok,
                           BoxIcon::Stop});
    }
    return false;
}

// ---- Tests ---------------------------------------------------------------------------------

int DetectedCameraList::RowOfId(uint64_t id) const {
    // A linear search because sorting moves records, so an id has no fixed row.
    for (int row = 0; row < RowCount(); ++row)
        if (rows_[row].id == id) return row;
    return -1;
}

bool DetectedCameraList::HasPendingTest(int row) const {
    return row >= 0 && row < RowCount() && tests_.Has(rows_[row].id);
}

void DetectedCameraList::ProbeSelected() {
    for (int row : SelectedRows()) {
        // A record already queued or running is skipped, so clicking Test again does not queue a
        // second client for it.
        if (HasPendingTest(row)) continue;
        const CameraEntry& e = rows_[row].entry;
        BatchOptions options;
        options.serial = Utf16ToUtf8(e.serial);
        // The client receives the record's added-order number, its address and port, its login,
        // the model names and its serial in UTF-8.
        tests_.Add(rows_[row].id, std::make_unique<CameraHttpClient>(
                                      e.number, AddressText(e.address, e.webPort),
                                      BasicCredentials::FromNameAndPassword(e.name, e.password),
                                      modelNames_, nullptr, options));
    }
}

bool DetectedCameraList::OnTimer(WindowTimer id) {
    if (!tests_.OnTimer(id)) return false;
    // After each of its own ticks the list tells listeners TestFinished when nothing is queued or
    // running.
    if (tests_.Pending() == 0)
        TellListeners(listeners_, [](CameraListListener& l) { l.TestFinished(); });
    return true;
}

void DetectedCameraList::FinishTest(uint64_t rowId, CameraHttpClient& client,
                                    const std::string& reply) {
    // The result goes to the test's own camera wherever a sort has put it; a camera that has
    // left the list takes none.
    const int row = RowOfId(rowId);
    // The record was removed while its test ran, for example by DeleteAllRows.
    if (row < 0) return;
    std::string mac;
    int index = 0;
    if (client.ParseMacAddress(reply, index, mac)) {
        CameraEntry& e = rows_[row].entry;
        e.test = TestState::Answered;
        // A MAC already known is kept; only a row without one, such as a camera entered by hand,
        // takes the MAC from the reply.
        if (e.mac.empty()) e.mac = Utf8ToUtf16(mac);
    } else {
        rows_[row].entry.test = TestState::Failed;
    }
    // Changed is reported after both outcomes so the row's test state is redrawn.
    Changed(row, row);
}

}  // namespace quor
