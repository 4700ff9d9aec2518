/*
 * Paints the camera lists' rows itself. It draws a gradient background chosen by the model's shade
 * role or the selection, then either a check box picture or the cell's text. The text is coloured
 * from the model's foreground role and cut to fit with "...". A dotted frame spanning the whole
 * current row is drawn while the list has focus. sizeHint fixes the row height.
 */
#include "controls/CameraListDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "controls/CameraListModel.h"

namespace quor {
namespace {

struct Gradient {
    QColor top;
    QColor bottom;
};

// Selection wins over any shade; a shade value outside the listed ones paints as normal.
Gradient GradientOf(CameraListModel::Shade shade, bool selected) {
    if (selected) return {QColor(0x2b, 0x4f, 0x9c), QColor(0x10, 0x2c, 0x6a)};
    switch (shade) {
        case CameraListModel::Shade::Failed:
            return {QColor(0xfd, 0xe6, 0xe6), QColor(0xf3, 0xc4, 0xc4)};
        case CameraListModel::Shade::Answered:
            return {QColor(0xe8, 0xf1, 0xfd), QColor(0xc6, 0xdb, 0xf5)};
        case CameraListModel::Shade::SharedInList:
            return {QColor(0xff, 0xea, 0xb8), QColor(0xf8, 0xcd, 0x72)};
        case CameraListModel::Shade::SharedWithDetected:
            return {QColor(0xff, 0xd2, 0xc8), QColor(0xf2, 0x9c, 0x8a)};
        case CameraListModel::Shade::Normal:
        default:
            return {QColor(0xff, 0xff, 0xff), QColor(0xe9, 0xec, 0xf0)};
    }
}

}  // namespace

// Chops one character at a time until the text plus "..." fits. If nothing fits, the result is
// "..." alone, even when that is wider than `width`.
QString CameraListDelegate::Elided(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString dots = QStringLiteral("...");
    QString cut = text;
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut + dots) > width) cut.chop(1);
    return cut + dots;
}

// Half-pixel coordinates put the antialiased 1-pixel box edges on whole pixels, keeping them
// sharp.
QPixmap CameraListDelegate::CheckPicture(bool checked, bool enabled) {
    QPixmap pm(20, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(3.5, 1.5, 13, 13);
    p.setPen(enabled ? QColor(0x33, 0x33, 0x33) : QColor(0xa0, 0xa0, 0xa0));
    p.setBrush(enabled ? QColor(Qt::white) : QColor(0xe6, 0xe6, 0xe6));
    p.drawRect(box);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(6.5, 8);
        tick.lineTo(9, 10.8);
        tick.lineTo(13.8, 4.6);
        QPen pen(enabled ? QColor(0x10, 0x2c, 0x6a) : QColor(0xa0, 0xa0, 0xa0), 2.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    return pm;
}

void CameraListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // Null when the painting widget is not an item view; then no focus frame is drawn.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const bool enabled = option.state & QStyle::State_Enabled;
    // A disabled list never shows its selection.
    const bool selected = enabled && (option.state & QStyle::State_Selected);
    const QPalette& pal = option.palette;
    const QRect rect = option.rect;

    painter->save();
    if (!enabled) {
        // A disabled row is flat, in the disabled button colour, with no shade.
        painter->fillRect(rect, pal.color(QPalette::Disabled, QPalette::Button));
    } else {
        const auto shade =
            static_cast<CameraListModel::Shade>(index.data(CameraListModel::kShadeRole).toInt());
        const Gradient g = GradientOf(shade, selected);
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, g.top);
        gradient.setColorAt(1, g.bottom);
        painter->fillRect(rect, gradient);
    }

    const QVariant check = index.data(Qt::CheckStateRole);
    // A cell with a check state draws only the box, vertically centred at its left; its text is
    // not drawn.
    if (check.isValid()) {
        const QPixmap box = CheckPicture(check.toInt() == Qt::Checked, enabled);
        painter->drawPixmap(rect.left(), rect.top() + (rect.height() - box.height()) / 2, box);
    } else {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            QColor colour = pal.color(QPalette::Text);
            const QVariant fg = index.data(Qt::ForegroundRole);
            if (!enabled) {
                colour = pal.color(QPalette::Disabled, QPalette::Text);
            } else if (fg.isValid()) {
                colour = fg.value<QColor>();
                // On the dark selected row a marked text (a name without password, a camera
                // that cannot be upgraded) is lightened, so that it stays told apart.
                if (selected)
                    colour = QColor((colour.red() + 255) / 2, (colour.green() + 255) / 2,
                                    (colour.blue() + 255) / 2);
            } else if (selected) {
                colour = pal.color(QPalette::HighlightedText);
            }
            const QRect textRect = rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
            const QVariant align = index.data(Qt::TextAlignmentRole);
            // Horizontal alignment comes from the model, left by default; text is always centred
            // vertically on one line.
            const int flags = (align.isValid() ? align.toInt() : int(Qt::AlignLeft)) |
                              Qt::AlignVCenter | Qt::TextSingleLine;
            painter->setFont(option.font);
            painter->setPen(colour);
            painter->drawText(textRect, flags, Elided(text, option.fontMetrics, textRect.width()));
        }
    }

    // The focused row gets a dotted frame across all its cells while the list has the focus.
    if (view && view->hasFocus() && view->currentIndex().row() == index.row()) {
        QPen pen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        const QRect r = rect.adjusted(0, 0, -1, -1);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        // Every cell draws its top and bottom lines; only the first and last columns add the side
        // lines, so the frame spans the row.
        if (index.column() == 0) painter->drawLine(r.topLeft(), r.bottomLeft());
        if (index.column() == index.model()->columnCount() - 1)
            painter->drawLine(r.topRight(), r.bottomRight());
    }
    painter->restore();
}

QSize CameraListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // At least 17 pixels, otherwise the font height plus 6: a 15-pixel font gives 21.
    size.setHeight(std::max(17, option.fontMetrics.height() + 6));
    return size;
}

}  // namespace quor
