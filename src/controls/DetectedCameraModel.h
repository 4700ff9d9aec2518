#pragma once

#include "controls/CameraListModel.h"
#include "lists/CameraEntry.h"
#include "lists/DetectedCameraList.h"

namespace quor {

// The detected-camera list as a Qt model: a check box column, then "MAC address",
// "IP address", "Model", "Serial No.", "Version No." and "Name".
class DetectedCameraModel : public CameraListModelOf<DetectedCameraList> {
    Q_OBJECT

  public:
    enum ColumnId { kCheck, kMac, kAddress, kModel, kSerial, kVersion, kName, kColumnCount };
    static const Column kColumns[kColumnCount];

    // Listens to `list`, which must outlive the model.
    explicit DetectedCameraModel(DetectedCameraList& list, QObject* parent = nullptr)
        : CameraListModelOf(list, kColumns, kColumnCount, parent) {}

    DetectedCameraList& List() const { return list_; }

    bool HasCheckBoxes() const override { return true; }
    void ClickCheckBox(int row) override { list_.ClickCheckBox(row); }
    void SpaceReleased() override { list_.SpaceReleased(); }
    void NotifySelection() override { list_.NotifySelection(); }
    std::string WebPageUrl(int row) const override { return list_.WebPageUrl(row); }

  protected:
    QVariant CellData(int row, int column, int role) const override;

  private:
    // The text of `column` of a row; none for the check box column.
    static QVariant Text(const CameraEntry& e, int column);
};

}  // namespace quor
