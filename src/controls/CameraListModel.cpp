#include "controls/CameraListModel.h"

namespace quor {

void CameraListModel::RowsAboutToBeInserted(int first, int last) {
    beginInsertRows(QModelIndex(), first, last);
}

void CameraListModel::RowsInserted() { endInsertRows(); }

void CameraListModel::RowsAboutToBeRemoved(int first, int last) {
    beginRemoveRows(QModelIndex(), first, last);
}

void CameraListModel::RowsRemoved() { endRemoveRows(); }

void CameraListModel::AboutToReset() { beginResetModel(); }

void CameraListModel::ResetDone() { endResetModel(); }

void CameraListModel::AboutToReorder() { emit layoutAboutToBeChanged(); }

void CameraListModel::Reordered(const std::vector<int>& newPosition) {
    // Indexes that views hold (selection, current row) move with their records.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const int row = index.row();
        after.append(row >= 0 && row < static_cast<int>(newPosition.size())
                         ? this->index(newPosition[row], index.column())
                         : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void CameraListModel::RowsChanged(int first, int last) {
    if (first > last || rowCount() == 0) return;
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

}  // namespace quor
