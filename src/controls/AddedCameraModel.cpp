#include "controls/AddedCameraModel.h"

#include <QColor>

#include "lists/AddedCameraList.h"

namespace quor {

const int AddedCameraModel::kColumnWidths[kColumnCount] = {30, 140, 85, 60, 90};

AddedCameraModel::AddedCameraModel(AddedCameraList& list, QObject* parent)
    : CameraListModel(parent), list_(list) {
    list_.AddListener(this);
}

AddedCameraModel::~AddedCameraModel() { list_.RemoveListener(this); }

int AddedCameraModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.RowCount();
}

int AddedCameraModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant AddedCameraModel::Text(const AddedCameraEntry& e, int column) {
    switch (column) {
        case kId:
            return NumberText(e.number);
        case kAddress:
            // A blank row shows no address until one is stored into it.
            return e.entered ? QString::fromStdU16String(AddressText16(e.address, e.webPort))
                             : QString();
        case kModel:
            return QString::fromStdU16String(ModelColumnText(e));
        case kSerial:
            return QString::fromStdU16String(e.serial);
        case kVersion:
            return QString::fromStdU16String(e.version);
        default:
            return {};
    }
}

QVariant AddedCameraModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.RowCount()) return {};
    const AddedCameraEntry& e = list_.Row(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return Text(e, index.column());
        case Qt::TextAlignmentRole:
            return index.column() == kId ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                         : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            // A camera that cannot be upgraded is greyed, also while it waits for its next
            // probe.
            if (e.Greyed()) return QColor(0x6e, 0x6e, 0x6e);
            return {};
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

QVariant AddedCameraModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        static const char* const kHeadings[kColumnCount] = {"ID", "IP address", "Model",
                                                            "Serial No.", "Version No."};
        return section >= 0 && section < kColumnCount ? QString::fromLatin1(kHeadings[section])
                                                      : QVariant();
    }
    if (role == Qt::TextAlignmentRole)
        return section == kId ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                              : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags AddedCameraModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void AddedCameraModel::SortByColumn(int column) { list_.SortByColumn(column); }
int AddedCameraModel::SortColumn() const { return list_.SortColumn(); }
bool AddedCameraModel::SortAscending() const { return list_.SortAscending(); }

std::vector<int> AddedCameraModel::SelectedRows() const {
    const int row = list_.SelectedRow();
    return row >= 0 ? std::vector<int>{row} : std::vector<int>{};
}

int AddedCameraModel::FocusedRow() const { return list_.SelectedRow(); }

void AddedCameraModel::SetSelection(const std::vector<int>& rows, int /*focused*/) {
    list_.SetSelectedRow(rows.empty() ? -1 : rows.front());
}

std::string AddedCameraModel::WebPageUrl(int row) const {
    if (row < 0 || row >= list_.RowCount()) return {};
    return quor::WebPageUrl(list_.Row(row).address, list_.Row(row).webPort);
}

QString AddedCameraModel::SampleText(int column) const {
    static const char* const kSamples[kColumnCount] = {"000", "192.168.000.100:65535",
                                                       "Searching...", "1234567", "unknown"};
    return column >= 0 && column < kColumnCount ? QString::fromLatin1(kSamples[column]) : QString();
}

}  // namespace quor
