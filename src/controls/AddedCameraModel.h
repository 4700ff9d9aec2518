#pragma once

#include "controls/CameraListModel.h"
#include "lists/CameraEntry.h"

namespace quor {

class AddedCameraList;

// The add-other-cameras list as a Qt model: "ID", "IP address", "Model", "Serial No." and
// "Version No.".
class AddedCameraModel : public CameraListModel {
    Q_OBJECT

  public:
    enum Column { kId, kAddress, kModel, kSerial, kVersion, kColumnCount };
    static const int kColumnWidths[kColumnCount];

    // Listens to `list`, which must outlive the model.
    AddedCameraModel(AddedCameraList& list, QObject* parent = nullptr);
    ~AddedCameraModel() override;

    AddedCameraList& List() const { return list_; }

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
    std::string WebPageUrl(int row) const override;
    QString SampleText(int column) const override;

  private:
    static QVariant Text(const AddedCameraEntry& e, int column);

    AddedCameraList& list_;
};

}  // namespace quor
