#include "pages/IpAddressEdit.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <utility>

namespace quor {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    // Drawn as one sunken field, like an edit, with the dots between the four numbers.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 1, 3, 1);
    layout->setSpacing(0);
    auto* validator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(validator);
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 4);
        field->installEventFilter(this);
        field->setAccessibleName(QStringLiteral("IP address field %1").arg(i + 1));
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnEdited(i); });
        // The control is one tab stop, as the classic one is: Tab leaves it from any field.
        if (i > 0) field->setFocusPolicy(Qt::ClickFocus);
        fields_[i] = field;
        layout->addWidget(field);
        if (i < 3) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            layout->addWidget(dot);
        }
    }
    layout->addStretch(1);
    setFocusProxy(fields_[0]);
}

bool IpAddressEdit::IsBlank() const {
    for (auto* f : fields_)
        if (!f->text().isEmpty()) return false;
    return true;
}

std::array<int, 4> IpAddressEdit::Octets() const {
    std::array<int, 4> octets{};
    for (int i = 0; i < 4; ++i) octets[i] = fields_[i]->text().toInt();  // blank reads as 0
    return octets;
}

void IpAddressEdit::SetOctets(const std::array<int, 4>& octets) {
    for (int i = 0; i < 4; ++i) fields_[i]->setText(QString::number(std::clamp(octets[i], 0, 255)));
}

void IpAddressEdit::Clear() {
    for (auto* f : fields_) f->clear();
}

void IpAddressEdit::FocusField(int field) {
    if (field < 0 || field > 3) return;
    fields_[field]->setFocus(Qt::OtherFocusReason);
    fields_[field]->selectAll();
}

void IpAddressEdit::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    FocusField(0);
}

int IpAddressEdit::IndexOf(QObject* field) const {
    for (int i = 0; i < 4; ++i)
        if (fields_[i] == field) return i;
    return -1;
}

void IpAddressEdit::OnEdited(int index) {
    QLineEdit* field = fields_[index];
    // A number above 255 is pulled down to 255 as it is typed, as the classic control does.
    if (field->text().toInt() > 255) field->setText(QStringLiteral("255"));
    // Three digits complete a field: carry on in the next one.
    if (field->text().size() == 3 && field->cursorPosition() == 3 && index < 3) {
        FocusField(index + 1);
        justAdvanced_ = true;
    }
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index >= 0 && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
        // Entering a field from the keyboard or the page selects its number, so that typing
        // an address over the one shown replaces it instead of being refused by a full field.
        fields_[index]->selectAll();
        return QFrame::eventFilter(watched, event);
    }
    if (index < 0 || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = fields_[index];
    const bool afterAdvance = std::exchange(justAdvanced_, false);
    if (key->matches(QKeySequence::Paste)) {
        // A whole address pasted into any field fills all four; anything else pastes as usual
        // into the field (digits only).
        const QStringList parts =
            QGuiApplication::clipboard()->text().trimmed().split(QLatin1Char('.'));
        if (parts.size() == 4) {
            std::array<int, 4> octets{};
            bool all = true;
            for (int i = 0; i < 4 && all; ++i) {
                bool ok = false;
                octets[i] = parts[i].toInt(&ok);
                all = ok && parts[i].size() <= 3 && octets[i] >= 0 && octets[i] <= 255;
            }
            if (all) {
                SetOctets(octets);
                FocusField(3);
                return true;
            }
        }
    }
    switch (key->key()) {
        case Qt::Key_Period:
        case Qt::Key_Space:
            // A dot ends the field; in an empty field, or right after three digits moved on by
            // themselves, it does nothing, so ".." cannot skip one.
            if (index < 3 && !field->text().isEmpty() && !afterAdvance) FocusField(index + 1);
            return true;
        case Qt::Key_Right:
            if (index < 3 && field->cursorPosition() == field->text().size() &&
                !field->hasSelectedText()) {
                fields_[index + 1]->setFocus(Qt::OtherFocusReason);
                fields_[index + 1]->setCursorPosition(0);
                return true;
            }
            break;
        case Qt::Key_Left:
            if (index > 0 && field->cursorPosition() == 0 && !field->hasSelectedText()) {
                fields_[index - 1]->setFocus(Qt::OtherFocusReason);
                fields_[index - 1]->end(false);
                return true;
            }
            break;
        case Qt::Key_Backspace:
            if (index > 0 && field->cursorPosition() == 0 && !field->hasSelectedText()) {
                QLineEdit* previous = fields_[index - 1];
                previous->setFocus(Qt::OtherFocusReason);
                previous->end(false);
                previous->backspace();
                return true;
            }
            break;
        case Qt::Key_Home:
            if (!(key->modifiers() & Qt::ShiftModifier)) {
                fields_[0]->setFocus(Qt::OtherFocusReason);
                fields_[0]->home(false);
                return true;
            }
            break;
        case Qt::Key_End:
            if (!(key->modifiers() & Qt::ShiftModifier)) {
                fields_[3]->setFocus(Qt::OtherFocusReason);
                fields_[3]->end(false);
                return true;
            }
            break;
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace quor
