#include "controls/BatchListModel.h"

#include <QColor>

#include "camera/UpgradeStatus.h"
#include "lists/BatchScheduler.h"
#include "platform/WindowHost.h"
#include "resources/MessageCatalogue.h"

namespace quor {

namespace {

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

}  // namespace

const CameraListModel::Column BatchListModel::kColumns[kColumnCount] = {
    {"ID", "000", 30, kRight, kRight},
    {"IP address", "192.168.0.100", 100},
    {"Model", "ZEB-QK420", 82},
    {"Version No", "1.10", 70},
    {"Progress", "", 120},
    {"Status", "Saving config file", 90},
};

QVariant BatchListModel::CellData(int row, int column, int role) const {
    const BatchEntry& e = list_.Row(row);
    // No status before the batch has reached the row: nothing to show, nothing failed.
    const std::optional<UpgradeStatus> status = e.status;
    const bool failed = status && IsFailedStatus(*status);
    switch (role) {
        case Qt::DisplayRole:
            return Text(e, column);
        case Qt::ForegroundRole:
            // The outcome stands out: errors in red, a completed camera in green.
            if (column != kStatus) return {};
            if (failed) return QColor(0xc0, 0x00, 0x00);
            if (status == UpgradeStatus::kCompleted) return QColor(0x00, 0x6e, 0x00);
            return {};
        case Qt::ToolTipRole: {
            // A finished row tells its outcome as the log does, and where the camera's saved
            // settings are when their file was kept.
            if (column != kStatus || !status || !IsFinalStatus(*status)) return {};
            QString text = QString::fromStdU16String(
                               MessageCatalogue::Text(StatusExplanationTextId(*status), nullptr))
                               .trimmed();
            const std::optional<BatchOutcome>& outcome = list_.Outcome(row);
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

void BatchListModel::SortByColumn(int) {
    // The rows stay in the order the cameras are upgraded.
    if (shell_) shell_->Beep();
}

}  // namespace quor
