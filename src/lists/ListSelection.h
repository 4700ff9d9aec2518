#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quor {

// Where the selection and focus of a camera list are kept while a view shows the list: the
// view's own selection, so that the list's rules and the view read and change one and the same.
// Rows are the list's rows as they stand.
class SelectionStore {
  public:
    // Selected rows in ascending order.
    virtual std::vector<int> SelectedRows() const = 0;
    // -1 when no row has the focus.
    virtual int FocusedRow() const = 0;
    // Replaces the selection and the focus (-1: none).
    virtual void Select(const std::vector<int>& rows, int focused) = 0;

  protected:
    ~SelectionStore() = default;
};

// The selection and focus of a list whose records carry ids that are never reused. There is
// one place at a time where they are kept: by record id here, so that they stay with their
// records through a sort, an insertion or a removal, until a view offers its own selection
// (KeepIn); from then on the view's store is the only one, and everything here reads and
// changes it, until the view gives it back (GiveBack), which brings the selection home as the
// store has it.
class RowSelection {
  public:
    // `idOf(row)` is the id of the record at 0 <= row < `rowCount()`.
    RowSelection(std::function<uint64_t(int)> idOf, std::function<int()> rowCount)
        : idOf_(std::move(idOf)), rowCount_(std::move(rowCount)) {}

    std::vector<int> SelectedRows() const;
    int FocusedRow() const;
    // Replaces the selection and the focus; rows outside the list are left out.
    void Select(const std::vector<int>& rows, int focused);

    // The view's store takes over, starting with the selection as it is now.
    void KeepIn(SelectionStore* store);
    // Takes the selection back from `store`; nothing when `store` is not the one keeping it.
    void GiveBack(const SelectionStore* store);
    // The store that keeps the selection now; null when it is kept here.
    SelectionStore* Store() const { return store_; }

  private:
    bool Valid(int row) const { return row >= 0 && row < rowCount_(); }

    std::function<uint64_t(int)> idOf_;
    std::function<int()> rowCount_;
    SelectionStore* store_ = nullptr;
    std::vector<uint64_t> selected_;  // ids; records that have gone simply match no row
    uint64_t focused_ = 0;            // 0: none
};

}  // namespace quor
