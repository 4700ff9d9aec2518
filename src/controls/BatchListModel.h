#pragma once

#include "controls/CameraListModel.h"
#include "lists/BatchScheduler.h"
#include "lists/CameraEntry.h"

namespace quor {

class HostShell;

// The batch list as a Qt model: "ID", "IP address", "Model", "Version No", "Progress" and
// "Status", drawn from the scheduler's rows. The list is never sorted: a click on a heading
// sounds the warning beep. The scheduler keeps no selection: the view's own is the only one,
// and it goes when the list is built again.
class BatchListModel : public CameraListModelOf<BatchScheduler> {
    Q_OBJECT

  public:
    enum ColumnId { kId, kAddress, kModel, kVersion, kProgress, kStatus, kColumnCount };
    static const Column kColumns[kColumnCount];
    // The row's progress, 0..10000 (int).
    static constexpr int kProgressRole = Qt::UserRole + 2;
    // True when the row ended with an error status.
    static constexpr int kFailedRole = Qt::UserRole + 3;

    // Listens to `list`, which must outlive the model. `shell` sounds the beep (may be null).
    BatchListModel(BatchScheduler& list, HostShell* shell, QObject* parent = nullptr)
        : CameraListModelOf(list, kColumns, kColumnCount, parent), shell_(shell) {}

    void SetShell(HostShell* shell) { shell_ = shell; }

    void SortByColumn(int column) override;
    std::string WebPageUrl(int) const override { return {}; }

  protected:
    QVariant CellData(int row, int column, int role) const override;

  private:
    QVariant Text(const BatchEntry& e, int column) const;

    HostShell* shell_;
};

}  // namespace quor
