/*
 * Keeps a list's selection either here as record ids or in a view's SelectionStore. Each method
 * asks the store first when one is set, and KeepIn and GiveBack carry the current selection
 * across, so only one copy is live.
 */
#include "lists/ListSelection.h"

#include <algorithm>

namespace quor {

std::vector<int> RowSelection::SelectedRows() const {
    if (store_) return store_->SelectedRows();
    std::vector<int> rows;
    if (selected_.empty()) return rows;
    // Rows come from scanning every row for a kept id, so a moved record stays selected and a
    // removed one drops out.
    for (int row = 0; row < rowCount_(); ++row)
        if (std::find(selected_.begin(), selected_.end(), idOf_(row)) != selected_.end())
            rows.push_back(row);
    return rows;
}

int RowSelection::FocusedRow() const {
    if (store_) return store_->FocusedRow();
    if (focused_ == 0) return -1;
    for (int row = 0; row < rowCount_(); ++row)
        if (idOf_(row) == focused_) return row;
    return -1;
}

void RowSelection::Select(const std::vector<int>& rows, int focused) {
    std::vector<int> valid;
    for (int row : rows)
        if (Valid(row)) valid.push_back(row);
    // Sorting and removing duplicates gives the store ascending rows, each row once.
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    if (!Valid(focused)) focused = -1;
    if (store_) {
        store_->Select(valid, focused);
        return;
    }
    selected_.clear();
    for (int row : valid) selected_.push_back(idOf_(row));
    focused_ = focused >= 0 ? idOf_(focused) : 0;
}

void RowSelection::KeepIn(SelectionStore* store) {
    if (!store || store == store_) return;
    const std::vector<int> rows = SelectedRows();
    const int focused = FocusedRow();
    store_ = store;
    store_->Select(rows, focused);
}

void RowSelection::GiveBack(const SelectionStore* store) {
    if (!store || store != store_) return;
    const std::vector<int> rows = store_->SelectedRows();
    const int focused = store_->FocusedRow();
    // store_ is cleared before Select, so the rows are written here rather than back into the
    // store.
    store_ = nullptr;
    Select(rows, focused);
}

}  // namespace quor
