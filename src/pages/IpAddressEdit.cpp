#include "pages/IpAddressEdit.h"

#include <QEvent>
#include <QLineEdit>

namespace quor {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    for (auto& f : fields_) f = new QLineEdit(this);
}
bool IpAddressEdit::IsBlank() const { return true; }
std::array<int, 4> IpAddressEdit::Octets() const { return {0, 0, 0, 0}; }
void IpAddressEdit::SetOctets(const std::array<int, 4>&) {}
void IpAddressEdit::Clear() {}
void IpAddressEdit::FocusField(int) {}
bool IpAddressEdit::eventFilter(QObject* w, QEvent* e) { return QWidget::eventFilter(w, e); }
void IpAddressEdit::focusInEvent(QFocusEvent* e) { QWidget::focusInEvent(e); }
int IpAddressEdit::IndexOf(QObject*) const { return -1; }
void IpAddressEdit::OnEdited(int) {}

}  // namespace quor
