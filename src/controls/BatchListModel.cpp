#include "controls/BatchListModel.h"

#include <QColor>

#include "camera/UpgradeStatus.h"
#include "lists/BatchScheduler.h"
#include "platform/WindowHost.h"
#include "resources/MessageCatalogue.h"

namespace quor {

const int BatchListModel::kColumnWidths[kColumnCount] = {30, 100, 82, 70, 120, 90};

BatchListModel::BatchListModel(BatchScheduler& list, HostShell* shell, QObject* parent)
    : CameraListModel(parent), list_(list), shell_(shell) {
    list_.AddListener(this);
}

BatchListModel::~BatchListModel() { list_.RemoveListener(this); }

int BatchListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.RowCount();
}

int BatchListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant BatchListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.RowCount()) return {};
    const BatchEntry& e = list_.Row(index.row());
    const int column = index.column();
    // No status before the batch has reached the row: nothing to show, nothing failed.
    const int status = e.status ? *e.status : -1;
    const bool failed = IsFailedStatus(status);
    switch (role) {
        case Qt::DisplayRole:
            return Text(e, column);
        case Qt::TextAlignmentRole:
            return column == kId ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        case Qt::ForegroundRole:
            // The outcome stands out: errors in red, a completed camera in green.
            if (column != kStatus) return {};
            if (failed) return QColor(0xc0, 0x00, 0x00);
            if (status == kCompleted) return QColor(0x00, 0x6e, 0x00);
            return {};
        case Qt::ToolTipRole: {
            // A finished row tells its outcome as the log does, and where the camera's saved
            // settings are when their file was kept.
            if (column != kStatus || !IsFinalStatus(status)) return {};
            QString text = QString::fromStdU16String(
                               MessageCatalogue::Text(StatusExplanationTextId(status), nullptr))
                               .trimmed();
            const std::optional<BatchOutcome>& outcome = list_.Outcome(index.row());
            if (outcome && !outcome->settingsFile.empty())
                text += QStringLiteral("\nIts settings are kept in \"%1\".")
                            .arg(QString::fromStdString(outcome->settingsFile));
            return text;
        }
        case Qt::AccessibleTextRole:
            if (column == kProgress) return QStringLiteral("%1%").arg(e.progress.load() / 100);
            return {};
        case kProgressRole:
            return e.progress.load();
        case kFailedRole:
            return failed;
        case kShadeRole:
            return static_cast<int>(Shade::Normal);
        default:
            return {};
    }
}

QVariant BatchListModel::Text(const BatchEntry& e, int column) const {
    switch (column) {
        case kId:
            return NumberText(e.number + 1);
        case kAddress:
            return QString::fromStdU16String(AddressText16(e.address, e.webPort));
        case kModel:
            return QString::fromStdU16String(e.model);
        case kVersion:
            return QString::fromStdU16String(e.Version());
        case kStatus:
            return e.status ? QString::fromStdU16String(list_.StatusText(*e.status)) : QString();
        default:
            // The progress column draws a bar; its cell holds no text.
            return {};
    }
}

QVariant BatchListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        static const char* const kHeadings[kColumnCount] = {"ID",         "IP address", "Model",
                                                            "Version No", "Progress",   "Status"};
        return section >= 0 && section < kColumnCount ? QString::fromLatin1(kHeadings[section])
                                                      : QVariant();
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant((section == kId ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags BatchListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void BatchListModel::SortByColumn(int) {
    // The rows stay in the order the cameras are upgraded.
    if (shell_) shell_->Beep();
}

void BatchListModel::SetSelection(const std::vector<int>& rows, int focused) {
    selected_ = rows;
    focused_ = focused;
}

void BatchListModel::ResetDone() {
    selected_.clear();
    focused_ = -1;
    CameraListModel::ResetDone();
}

QString BatchListModel::SampleText(int column) const {
    static const char* const kSamples[kColumnCount] = {
        "000", "192.168.0.100", "ZEB-QK420", "1.10", "", "Saving config file"};
    return column >= 0 && column < kColumnCount ? QString::fromLatin1(kSamples[column]) : QString();
}

}  // namespace quor
