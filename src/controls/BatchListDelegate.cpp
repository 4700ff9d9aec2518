/*
 * Paints the batch list's rows by first letting the camera-list painting draw the cell, then
 * adding a framed progress bar in the progress column only. FillWidth turns the model's progress
 * role, 0..10000, into a pixel width, and the failed role picks a red fill.
 */
#include "controls/BatchListDelegate.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "controls/BatchListModel.h"

namespace quor {

int BatchListDelegate::FillWidth(int progress, int inner) {
    if (inner <= 0) return 0;
    // 64-bit product, since 10000 times a wide bar could pass the int range. Example: progress
    // 2500 in a 100-pixel inside gives 25 pixels; -5 clamps to 0 and 12000 to the full width.
    const long long width = static_cast<long long>(std::clamp(progress, 0, 10000)) * inner / 10000;
    return static_cast<int>(std::min<long long>(width, inner));
}

void BatchListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    CameraListDelegate::paint(painter, option, index);
    // Every other column keeps the plain cell painting.
    if (index.column() != BatchListModel::kProgress) return;

    const QRect outer = option.rect.adjusted(kTextMargin, 3, -kTextMargin - 1, -4);
    // Too small a cell gets no bar at all rather than a broken frame.
    if (outer.width() < 4 || outer.height() < 4) return;
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const bool enabled = option.state & QStyle::State_Enabled;
    painter->save();
    painter->setPen(enabled ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
    painter->setBrush(Qt::white);
    painter->drawRect(outer);
    painter->setPen(QColor(192, 192, 192));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(inner);

    // The fill starts inside the grey frame's top and left lines.
    const QRect area = inner.adjusted(1, 1, 0, 0);
    const int width = FillWidth(index.data(BatchListModel::kProgressRole).toInt(), area.width());
    if (width > 0) {
        const bool failed = index.data(BatchListModel::kFailedRole).toBool();
        QLinearGradient fill(area.topLeft(), area.bottomLeft());
        // A disabled list greys the fill even for a failed camera.
        if (!enabled) {
            fill.setColorAt(0, QColor(0xc8, 0xc8, 0xc8));
            fill.setColorAt(1, QColor(0xa0, 0xa0, 0xa0));
        } else if (failed) {
            fill.setColorAt(0, QColor(0xf0, 0x8a, 0x80));
            fill.setColorAt(1, QColor(0xc2, 0x3b, 0x2e));
        } else {
            fill.setColorAt(0, QColor(0x7c, 0xd6, 0x6e));
            fill.setColorAt(1, QColor(0x2f, 0x9a, 0x2a));
        }
        painter->fillRect(QRect(area.left(), area.top(), width, area.height()), fill);
    }
    painter->restore();
}

}  // namespace quor
