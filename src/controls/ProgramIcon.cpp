#include "controls/ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

namespace quor {

QImage DrawProgramIcon(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Laid out on a 16-unit grid and scaled, so small and large sizes keep the same shape.
    const double u = side / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x4f, 0x7f));
    p.drawRoundedRect(QRectF(1 * u, 4 * u, 14 * u, 9 * u), 1.5 * u, 1.5 * u);
    p.drawRect(QRectF(4 * u, 2.5 * u, 4 * u, 2 * u));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8 * u, 8.5 * u), 3.2 * u, 3.2 * u);
    p.setBrush(QColor(0x1a, 0x1a, 0x1a));
    p.drawEllipse(QPointF(8 * u, 8.5 * u), 2 * u, 2 * u);
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int side : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(side)));
    return icon;
}

}  // namespace quor
