/*
 * Provides a picture button whose pictures are painted by the program rather than loaded from
 * files. Picture splits a name into a glyph and a state letter, and Draw paints that 19x19 face
 * from the application palette. LoadBitmaps fills four slots (up, down, focused, disabled).
 * Current picks the slot for the button's state and falls back to the up picture. A palette change
 * repaints the pictures by their stored names, and a left double click is turned into a second
 * click.
 */
#include "controls/BitmapButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace quor {
namespace {

constexpr int kSide = 19;

enum class Glyph { None, Prev, Next, Add, Del };

// Exact, case-sensitive matches; any other base gives None, which Picture refuses.
Glyph GlyphOf(const QString& base) {
    if (base == QLatin1String("PREV")) return Glyph::Prev;
    if (base == QLatin1String("NEXT")) return Glyph::Next;
    if (base == QLatin1String("ADD")) return Glyph::Add;
    if (base == QLatin1String("DEL")) return Glyph::Del;
    return Glyph::None;
}

// Draws one picture: a raised (or, pressed, sunken) square face in the palette's button colours
// with the glyph on it; the focused picture adds a dotted frame, the disabled one greys the glyph
// and gives it an etched shadow. Drawn from the palette so that it follows the desktop colours.
QPixmap Draw(Glyph glyph, QChar state) {
    const QPalette pal = QApplication::palette();
    QPixmap pm(kSide, kSide);
    pm.fill(pal.color(QPalette::Button));
    QPainter p(&pm);
    const bool down = state == QLatin1Char('D');
    const bool disabled = state == QLatin1Char('X');

    // Bevel: light top-left and dark bottom-right when up, the other way round when down.
    const QColor light = pal.color(QPalette::Light);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor shadow = pal.color(QPalette::Shadow);
    // Outer bevel lines: top and left in one colour, bottom and right in the other, swapped when
    // pressed.
    p.setPen(down ? shadow : light);
    p.drawLine(0, 0, kSide - 2, 0);
    p.drawLine(0, 0, 0, kSide - 2);
    p.setPen(down ? light : shadow);
    p.drawLine(0, kSide - 1, kSide - 1, kSide - 1);
    p.drawLine(kSide - 1, 0, kSide - 1, kSide - 1);
    // The inner bevel line. A pressed face has no inner dark line at its bottom-right.
    p.setPen(down ? dark : pal.color(QPalette::Midlight));
    p.drawLine(1, 1, kSide - 3, 1);
    p.drawLine(1, 1, 1, kSide - 3);
    if (!down) {
        p.setPen(dark);
        p.drawLine(1, kSide - 2, kSide - 2, kSide - 2);
        p.drawLine(kSide - 2, 1, kSide - 2, kSide - 2);
    }

    // The glyph is centred on pixel 9 of the 19, moved by dx and dy.
    auto glyphPath = [glyph](int dx, int dy) {
        QPainterPath path;
        const double cx = 9 + dx, cy = 9 + dy;
        switch (glyph) {
            case Glyph::Prev:
                path.moveTo(cx + 2.5, cy - 4.5);
                path.lineTo(cx - 2.5, cy);
                path.lineTo(cx + 2.5, cy + 4.5);
                path.closeSubpath();
                break;
            case Glyph::Next:
                path.moveTo(cx - 2.5, cy - 4.5);
                path.lineTo(cx + 2.5, cy);
                path.lineTo(cx - 2.5, cy + 4.5);
                path.closeSubpath();
                break;
            case Glyph::Add:
                path.addRect(cx - 4.5, cy - 1, 9, 2);
                path.addRect(cx - 1, cy - 4.5, 2, 9);
                // Winding fill so that the crossing of the two bars fills solid; odd-even filling
                // would leave the centre empty.
                path.setFillRule(Qt::WindingFill);
                break;
            case Glyph::Del:
                path.addRect(cx - 4.5, cy - 1, 9, 2);
                break;
            case Glyph::None:
                break;
        }
        return path;
    };

    // A pressed glyph moves one pixel right and down with the sunken face.
    const int shift = down ? 1 : 0;
    p.setPen(Qt::NoPen);
    // Disabled: a light copy one pixel lower right, with the dark glyph over it, gives the etched
    // look.
    if (disabled) {
        p.setBrush(light);
        p.drawPath(glyphPath(1, 1));
        p.setBrush(dark);
    } else {
        p.setBrush(pal.color(QPalette::ButtonText));
    }
    p.drawPath(glyphPath(shift, shift));

    if (state == QLatin1Char('F')) {
        QPen pen(pal.color(QPalette::ButtonText));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A dotted square from 3 to 14, inside the bevel.
        p.drawRect(3, 3, kSide - 8, kSide - 8);
    }
    return pm;
}

}  // namespace

// For "ADDU", the state is 'U' and the base is "ADD".
QPixmap BitmapButton::Picture(const QString& name) {
    // A name needs at least one glyph letter and the state letter.
    if (name.size() < 2) return {};
    const QChar state = name.back();
    if (state != QLatin1Char('U') && state != QLatin1Char('D') && state != QLatin1Char('F') &&
        state != QLatin1Char('X'))
        return {};
    const Glyph glyph = GlyphOf(name.left(name.size() - 1));
    if (glyph == Glyph::None) return {};
    return Draw(glyph, state);
}

BitmapButton::BitmapButton(QWidget* parent) : QAbstractButton(parent) {
    // Strong focus lets both Tab and a click focus the button, so its focused picture can show.
    setFocusPolicy(Qt::StrongFocus);
}

BitmapButton::BitmapButton(const QString& caption, QWidget* parent) : BitmapButton(parent) {
    setText(caption);
}

bool BitmapButton::AutoLoadBitmaps() {
    const QString caption = text();
    // A caption of "NEXT" loads NEXTU, NEXTD, NEXTF and NEXTX.
    if (!LoadBitmaps(caption + QLatin1Char('U'), caption + QLatin1Char('D'),
                     caption + QLatin1Char('F'), caption + QLatin1Char('X')))
        return false;
    // Sized from the up picture, 19x19 for the program's own pictures.
    setFixedSize(up_.pixmap.size());
    return true;
}

bool BitmapButton::LoadBitmaps(const QString& up, const QString& down, const QString& focused,
                               const QString& disabled) {
    // Cleared first, so a failed load keeps no picture from an earlier one.
    up_ = down_ = focused_ = disabled_ = Slot{};
    bool ok = true;
    auto load = [&ok](Slot& slot, const QString& name) {
        // An empty name leaves its slot empty. An unknown name also leaves it empty and makes the
        // result false.
        if (name.isEmpty()) return;
        slot.pixmap = Picture(name);
        if (slot.pixmap.isNull()) {
            ok = false;
            return;
        }
        slot.name = name;
    };
    load(up_, up);
    // The up picture is required; an empty up name also makes the result false.
    if (up_.pixmap.isNull()) ok = false;
    load(down_, down);
    load(focused_, focused);
    load(disabled_, disabled);
    update();
    return ok;
}

const BitmapButton::Slot* BitmapButton::Current() const {
    // Missing optional pictures fall back to the up picture.
    const Slot* slot = &up_;
    // Disabled comes before pressed, and pressed before focused.
    if (!isEnabled())
        slot = &disabled_;
    else if (isDown())
        slot = &down_;
    else if (hasFocus())
        slot = &focused_;
    if (slot->pixmap.isNull()) slot = &up_;
    // Null only when even the up picture is missing; paintEvent then draws nothing.
    return slot->pixmap.isNull() ? nullptr : slot;
}

QString BitmapButton::CurrentBitmapName() const {
    const Slot* slot = Current();
    return slot ? slot->name : QString();
}

QSize BitmapButton::sizeHint() const {
    // Without pictures, the size of one picture.
    return up_.pixmap.isNull() ? QSize(kSide, kSide) : up_.pixmap.size();
}

void BitmapButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (const Slot* slot = Current()) p.drawPixmap(0, 0, slot->pixmap);
}

void BitmapButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Other buttons' double clicks keep the default handling.
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mouseDoubleClickEvent(event);
        return;
    }
    // The second click of a double click is a second press; the release completes it.
    setDown(true);
    // Marks the release that follows as the end of this second press.
    pendingDoubleClick_ = true;
    event->accept();
}

void BitmapButton::mouseReleaseEvent(QMouseEvent* event) {
    if (pendingDoubleClick_ && event->button() == Qt::LeftButton) {
        pendingDoubleClick_ = false;
        setDown(false);
        event->accept();
        // A disabled button shows the press but emits no click.
        if (isEnabled()) click();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void BitmapButton::changeEvent(QEvent* event) {
    // The pictures are drawn from the palette: draw them again when the desktop colours change.
    if (event->type() == QEvent::PaletteChange && !up_.name.isEmpty())
        LoadBitmaps(up_.name, down_.name, focused_.name, disabled_.name);
    // The base handling still runs for every change.
    QAbstractButton::changeEvent(event);
}

}  // namespace quor
