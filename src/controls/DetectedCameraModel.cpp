/*
 * Supplies the detected-camera list's cells: the static column table, and for each role the text,
 * check state, tooltip, colour or shade read from a row's CameraEntry. CellData is only reached
 * through CameraListModel::data, which has already checked the row and column.
 */
#include "controls/DetectedCameraModel.h"

#include <QColor>

namespace quor {

const CameraListModel::Column DetectedCameraModel::kColumns[kColumnCount] = {
    {"", "", 20, Qt::AlignLeft | Qt::AlignVCenter, {}, "Upgrade"},
    {"MAC address", "08-00-46-00-00-00", 123},
    {"IP address", "192.168.0.100", 100},
    {"Model", "ZEB-QK420", 85},
    {"Serial No.", "1234567", 50},
    {"Version No.", "1.10", 70},
    {"Name", "admin", 50},
};

QVariant DetectedCameraModel::Text(const CameraEntry& e, int column) {
    switch (column) {
        case kMac:
            return QString::fromStdU16String(e.mac);
        case kAddress:
            // A DHCP camera shows "DHCP"; every other camera shows the text that AddressText16
            // builds from its address and web port.
            return e.dhcp ? QStringLiteral("DHCP")
                          : QString::fromStdU16String(AddressText16(e.address, e.webPort));
        case kModel:
            return QString::fromStdU16String(e.model);
        case kSerial:
            return QString::fromStdU16String(e.serial);
        case kVersion:
            return QString::fromStdU16String(e.version);
        case kName:
            return QString::fromStdU16String(e.name);
        default:
            return {};
    }
}

QVariant DetectedCameraModel::CellData(int row, int column, int role) const {
    const CameraEntry& e = list_.Row(row);
    switch (role) {
        case Qt::DisplayRole:
            return Text(e, column);
        case Qt::CheckStateRole:
            if (column != kCheck) return {};
            // Only the check box column answers this role, and its state comes from isTarget.
            return e.isTarget ? Qt::Checked : Qt::Unchecked;
        case Qt::ToolTipRole:
            // A camera that takes its address from DHCP shows "DHCP"; the tip tells the address.
            if (column == kAddress && e.dhcp)
                return QString::fromStdU16String(AddressText16(e.address, e.webPort));
            return {};
        case Qt::ForegroundRole:
            // A name without its password is not yet a usable login.
            if (column == kName && e.password.empty()) return QColor(255, 0, 0);
            return {};
        case kShadeRole:
            // Failed and Answered tests get their own shades; every other test state draws the
            // Normal background.
            return static_cast<int>(e.test == TestState::Failed     ? Shade::Failed
                                    : e.test == TestState::Answered ? Shade::Answered
                                                                    : Shade::Normal);
        default:
            return {};
    }
}

}  // namespace quor
