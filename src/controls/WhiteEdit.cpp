#include "controls/WhiteEdit.h"

#include <QEvent>
#include <QPalette>

namespace quor {

WhiteEdit::WhiteEdit(QWidget* parent) : QPlainTextEdit(parent) { ApplyColours(); }

void WhiteEdit::ApplyColours() {
    applying_ = true;
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, Qt::white);
        pal.setColor(group, QPalette::Text, Qt::black);
    }
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
    applying_ = false;
}

void WhiteEdit::changeEvent(QEvent* event) {
    // A style or palette change from outside would bring back grey: keep black on white.
    if (!applying_ &&
        (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        ApplyColours();
    QPlainTextEdit::changeEvent(event);
}

}  // namespace quor
