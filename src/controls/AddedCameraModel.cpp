/*
 * Shows the added-camera list as table text and colours. kColumns gives the five columns in
 * ColumnId order. Text turns one entry's fields into the display text of a column. CellData
 * answers the view's roles: the text, a grey foreground for cameras that cannot be upgraded, and a
 * shade for addresses that are shared. WebPageUrl builds a row's page address from the same list.
 */
#include "controls/AddedCameraModel.h"

#include <QColor>

namespace quor {
namespace {

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

// Indexed by ColumnId, so the entries must keep that order and count.
const CameraListModel::Column AddedCameraModel::kColumns[kColumnCount] = {
    {"ID", "000", 30, kRight, kRight},
    {"IP address", "192.168.000.100:65535", 140, kLeft, kLeft},
    {"Model", "Searching...", 85, kLeft, kLeft},
    {"Serial No.", "1234567", 60, kLeft, kLeft},
    {"Version No.", "unknown", 90, kLeft, kLeft},
};

QVariant AddedCameraModel::Text(const AddedCameraEntry& e, int column) {
    switch (column) {
        case kId:
            // The entry's number is shown as stored, with no offset added.
            return NumberText(e.number);
        case kAddress:
            // A blank row shows no address until one is stored into it.
            return e.entered ? QString::fromStdU16String(AddressText16(e.address, e.webPort))
                             : QString();
        case kModel:
            // The model column text is taken from the whole entry rather than from one field.
            return QString::fromStdU16String(ModelColumnText(e));
        case kSerial:
            return QString::fromStdU16String(e.serial);
        case kVersion:
            return QString::fromStdU16String(e.version);
        default:
            return {};
    }
}

QVariant AddedCameraModel::CellData(int row, int column, int role) const {
    const AddedCameraEntry& e = list_.Row(row);
    switch (role) {
        case Qt::DisplayRole:
            return Text(e, column);
        case Qt::ForegroundRole:
            // A camera that cannot be upgraded is greyed, also while it waits for its next
            // probe.
            if (e.Greyed()) return QColor(0x6e, 0x6e, 0x6e);
            return {};
        // The row shade tells where the address is also used: twice in this list, or also by a
        // detected camera. A unique address gets the normal shade.
        case kShadeRole:
            switch (e.shared) {
                case SharedAddress::SharedInList:
                    return static_cast<int>(Shade::SharedInList);
                case SharedAddress::SharedWithDetected:
                    return static_cast<int>(Shade::SharedWithDetected);
                case SharedAddress::Unique:
                    break;
            }
            return static_cast<int>(Shade::Normal);
        default:
            return {};
    }
}

std::string AddedCameraModel::WebPageUrl(int row) const {
    // An out-of-range row gives an empty string rather than reaching the list.
    if (row < 0 || row >= list_.RowCount()) return {};
    return quor::WebPageUrl(list_.Row(row).address, list_.Row(row).webPort);
}

}  // namespace quor
