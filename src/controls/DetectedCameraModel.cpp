#include "controls/DetectedCameraModel.h"

#include <QColor>

#include "lists/DetectedCameraList.h"

namespace quor {

const int DetectedCameraModel::kColumnWidths[kColumnCount] = {20, 123, 100, 85, 50, 70, 50};

DetectedCameraModel::DetectedCameraModel(DetectedCameraList& list, QObject* parent)
    : CameraListModel(parent), list_(list) {
    list_.AddListener(this);
}

DetectedCameraModel::~DetectedCameraModel() { list_.RemoveListener(this); }

int DetectedCameraModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.RowCount();
}

int DetectedCameraModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DetectedCameraModel::Text(const CameraEntry& e, int column) {
    switch (column) {
        case kMac:
            return QString::fromStdU16String(e.mac);
        case kAddress:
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

QVariant DetectedCameraModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.RowCount()) return {};
    const CameraEntry& e = list_.Row(index.row());
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return Text(e, column);
        case Qt::CheckStateRole:
            if (column != kCheck) return {};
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
            return static_cast<int>(e.test == TestState::Failed     ? Shade::Failed
                                    : e.test == TestState::Answered ? Shade::Answered
                                                                    : Shade::Normal);
        default:
            return {};
    }
}

QVariant DetectedCameraModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        static const char* const kHeadings[kColumnCount] = {
            "", "MAC address", "IP address", "Model", "Serial No.", "Version No.", "Name"};
        return section >= 0 && section < kColumnCount ? QString::fromLatin1(kHeadings[section])
                                                      : QVariant();
    }
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::AccessibleTextRole && section == kCheck) return QStringLiteral("Upgrade");
    return {};
}

Qt::ItemFlags DetectedCameraModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kCheck) f |= Qt::ItemIsUserCheckable;
    return f;
}

void DetectedCameraModel::SortByColumn(int column) { list_.SortByColumn(column); }
int DetectedCameraModel::SortColumn() const { return list_.SortColumn(); }
bool DetectedCameraModel::SortAscending() const { return list_.SortAscending(); }
std::vector<int> DetectedCameraModel::SelectedRows() const { return list_.SelectedRows(); }
int DetectedCameraModel::FocusedRow() const { return list_.FocusedRow(); }

void DetectedCameraModel::SetSelection(const std::vector<int>& rows, int focused) {
    for (int row = 0; row < list_.RowCount(); ++row) list_.SetSelected(row, false);
    for (int row : rows) list_.SetSelected(row, true);
    list_.SetFocusedRow(focused);
}

void DetectedCameraModel::ClickCheckBox(int row) { list_.ClickCheckBox(row); }
void DetectedCameraModel::SpaceReleased() { list_.SpaceReleased(); }
void DetectedCameraModel::NotifySelection() { list_.NotifySelection(); }
std::string DetectedCameraModel::WebPageUrl(int row) const { return list_.WebPageUrl(row); }

QString DetectedCameraModel::SampleText(int column) const {
    static const char* const kSamples[kColumnCount] = {
        "", "08-00-46-00-00-00", "192.168.0.100", "ZEB-QK420", "1234567", "1.10", "admin"};
    return column >= 0 && column < kColumnCount ? QString::fromLatin1(kSamples[column]) : QString();
}

}  // namespace quor
