#pragma once

#include <QStyledItemDelegate>

namespace quor {

// Draws the rows of the camera lists: a background shaded by the row's state (a vertical
// gradient across the whole row), the check box of the first column, each cell's text a few pixels
// in from its sides and cut with "..." when it does not fit, and a dotted focus frame around the
// focused row while the list has the focus. A disabled list is drawn in the button colour with
// greyed text and greyed boxes.
class CameraListDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    // Space left free on either side of a cell's text.
    static constexpr int kTextMargin = 5;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // `text` cut from its end until it and "..." fit `width` pixels; unchanged when it fits.
    static QString Elided(const QString& text, const QFontMetrics& metrics, int width);
    // The check box picture (20 x 16): unchecked, checked, or greyed for a disabled list.
    static QPixmap CheckPicture(bool checked, bool enabled);
};

}  // namespace quor
