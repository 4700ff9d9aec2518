/*
 * Implements the table side of the base camera-list model and its listener callbacks. data() and
 * headerData() answer alignment, heading and spoken heading from the caller's column table, and
 * data() passes every other role to the subclass's CellData. Each listener callback turns the core
 * list's notification into the matching QAbstractItemModel begin/end call or signal. The list must
 * send each "about to" notification before it changes its rows and the matching completion after,
 * so that views only ever see rows the model has announced.
 */
#include "controls/CameraListModel.h"

namespace quor {

int CameraListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant CameraListModel::data(const QModelIndex& index, int role) const {
    // Row and column are checked against the list's current size, so CellData only ever sees cells
    // that exist.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount_) return {};
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment alignment = columns_[index.column()].cellAlignment;
        // An empty cell alignment gives an invalid QVariant, so the view uses its own alignment.
        return alignment ? QVariant(alignment) : QVariant();
    }
    return CellData(index.row(), index.column(), role);
}

QVariant CameraListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(columns_[section].heading);
    if (role == Qt::TextAlignmentRole) return QVariant(columns_[section].headingAlignment);
    // Only columns with a spoken heading answer the accessible role; the others leave the screen
    // reader to the heading shown.
    if (role == Qt::AccessibleTextRole && columns_[section].spokenHeading)
        return QString::fromLatin1(columns_[section].spokenHeading);
    return {};
}

Qt::ItemFlags CameraListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && HasCheckBoxes()) f |= Qt::ItemIsUserCheckable;
    return f;
}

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
        // newPosition maps an old row to its new row: with {2, 0, 1}, an index held on row 0 moves
        // to row 2. An index whose row is outside the table becomes invalid and so is dropped.
        after.append(row >= 0 && row < static_cast<int>(newPosition.size())
                         ? this->index(newPosition[row], index.column())
                         : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void CameraListModel::RowsChanged(int first, int last) {
    // With no rows, index() would give invalid indexes, so no change is announced.
    if (first > last || rowCount() == 0) return;
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

}  // namespace quor
