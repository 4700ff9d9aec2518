#pragma once

#include <vector>

#include "controls/CameraListModel.h"
#include "lists/CameraEntry.h"

namespace quor {

class BatchScheduler;
class HostShell;

// The batch list as a Qt model: "ID", "IP address", "Model", "Version No", "Progress" and
// "Status", drawn from the scheduler's rows. The list is never sorted: a click on a heading
// sounds the warning beep. The model keeps only the view's selection, which has no meaning to
// the batch and goes when the list is built again.
class BatchListModel : public CameraListModel {
    Q_OBJECT

  public:
    enum Column { kId, kAddress, kModel, kVersion, kProgress, kStatus, kColumnCount };
    static const int kColumnWidths[kColumnCount];
    // The row's progress, 0..10000 (int).
    static constexpr int kProgressRole = Qt::UserRole + 2;
    // True when the row ended with an error status.
    static constexpr int kFailedRole = Qt::UserRole + 3;

    // Listens to `list`, which must outlive the model. `shell` sounds the beep (may be null).
    BatchListModel(BatchScheduler& list, HostShell* shell, QObject* parent = nullptr);
    ~BatchListModel() override;

    void SetShell(HostShell* shell) { shell_ = shell; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SortByColumn(int column) override;
    int SortColumn() const override { return -1; }
    bool SortAscending() const override { return true; }
    std::vector<int> SelectedRows() const override { return selected_; }
    int FocusedRow() const override { return focused_; }
    void SetSelection(const std::vector<int>& rows, int focused) override;
    std::string WebPageUrl(int) const override { return {}; }
    QString SampleText(int column) const override;

  protected:
    void ResetDone() override;

  private:
    QVariant Text(const BatchEntry& e, int column) const;

    BatchScheduler& list_;
    HostShell* shell_;
    std::vector<int> selected_;
    int focused_ = -1;
};

}  // namespace quor
