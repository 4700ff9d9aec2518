#pragma once

#include "controls/CameraListDelegate.h"

namespace quor {

// Draws the rows of the batch list: the camera lists' rows, with a framed progress bar in the
// "Progress" column (a black frame 3 pixels in from the top and bottom, a light grey frame
// inside it, and the fill, as wide as the row's progress). The bar of a camera that ended with
// an error is filled in red.
class BatchListDelegate : public CameraListDelegate {
    Q_OBJECT

  public:
    using CameraListDelegate::CameraListDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Width of the fill for `progress` (0..10000) in a bar whose inside is `inner` pixels wide:
    // never wider than the inside.
    static int FillWidth(int progress, int inner);
};

}  // namespace quor
