#pragma once

#include "controls/CameraListModel.h"
#include "lists/AddedCameraList.h"
#include "lists/CameraEntry.h"

namespace quor {

// The add-other-cameras list as a Qt model: "ID", "IP address", "Model", "Serial No." and
// "Version No.".
class AddedCameraModel : public CameraListModelOf<AddedCameraList> {
    Q_OBJECT

  public:
    enum ColumnId { kId, kAddress, kModel, kSerial, kVersion, kColumnCount };
    static const Column kColumns[kColumnCount];

    // Listens to `list`, which must outlive the model.
    explicit AddedCameraModel(AddedCameraList& list, QObject* parent = nullptr)
        : CameraListModelOf(list, kColumns, kColumnCount, parent) {}

    AddedCameraList& List() const { return list_; }

    std::string WebPageUrl(int row) const override;

  protected:
    QVariant CellData(int row, int column, int role) const override;

  private:
    static QVariant Text(const AddedCameraEntry& e, int column);
};

}  // namespace quor
