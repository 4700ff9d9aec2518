#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

namespace quor {

// A four-state picture button (PREV, NEXT, ADD, DEL). Its pictures are named after its caption
// and a state letter: "U" up, "D" down, "F" focused, "X" disabled, 19x19 each. A double click
// counts as a second press, so that PREV and NEXT can be stepped quickly.
class BitmapButton : public QAbstractButton {
    Q_OBJECT

  public:
    explicit BitmapButton(QWidget* parent = nullptr);
    BitmapButton(const QString& caption, QWidget* parent);

    // Loads the four pictures named after the caption and sizes the button to them. False when
    // the caption names no picture.
    bool AutoLoadBitmaps();
    // Releases the pictures held, then loads each named one; `up` is required, the others may
    // be empty. False when any named picture does not exist.
    bool LoadBitmaps(const QString& up, const QString& down = {}, const QString& focused = {},
                     const QString& disabled = {});

    // The name of the picture the button shows in its present state ("PREVF", ...), empty when
    // none is loaded.
    QString CurrentBitmapName() const;

    // The program's own pictures by name (ADDU ... PREVX); a null pixmap for unknown names.
    static QPixmap Picture(const QString& name);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Slot {
        QString name;
        QPixmap pixmap;
    };
    const Slot* Current() const;

    Slot up_, down_, focused_, disabled_;
    bool pendingDoubleClick_ = false;
};

}  // namespace quor
