#pragma once

#include "controls/CameraListModel.h"
#include "lists/CameraEntry.h"

namespace quor {

class DetectedCameraList;

// The detected-camera list as a Qt model: a check box column, then "MAC address",
// "IP address", "Model", "Serial No.", "Version No." and "Name".
class DetectedCameraModel : public CameraListModel {
    Q_OBJECT

  public:
    enum Column { kCheck, kMac, kAddress, kModel, kSerial, kVersion, kName, kColumnCount };
    // Pixel widths of the columns, in column order.
    static const int kColumnWidths[kColumnCount];

    // Listens to `list`, which must outlive the model.
    DetectedCameraModel(DetectedCameraList& list, QObject* parent = nullptr);
    ~DetectedCameraModel() override;

    DetectedCameraList& List() const { return list_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SortByColumn(int column) override;
    int SortColumn() const override;
    bool SortAscending() const override;
    std::vector<int> SelectedRows() const override;
    int FocusedRow() const override;
    void SetSelection(const std::vector<int>& rows, int focused) override;
    bool HasCheckBoxes() const override { return true; }
    void ClickCheckBox(int row) override;
    void SpaceReleased() override;
    void NotifySelection() override;
    std::string WebPageUrl(int row) const override;
    QString SampleText(int column) const override;

  private:
    // The text of `column` of a row; none for the check box column.
    static QVariant Text(const CameraEntry& e, int column);

    DetectedCameraList& list_;
};

}  // namespace quor
