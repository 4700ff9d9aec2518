#include "pages/ManualTargetPage.h"

#include "pages/IpAddressEdit.h"

namespace quor {

ManualTargetPage::ManualTargetPage(QWidget* parent) : QWidget(parent) {
    address_ = new IpAddressEdit(this);
}
bool ManualTargetPage::Validate() { return false; }
std::string ManualTargetPage::GetAddressString() const { return {}; }
QString ManualTargetPage::GetCredentialString() const { return {}; }
bool ManualTargetPage::CheckDuplicateAddress() { return true; }
bool ManualTargetPage::Retain() const { return true; }
bool ManualTargetPage::Backup() const { return false; }
void ManualTargetPage::OnRetainClicked() {}
void ManualTargetPage::OnPortChoice() {}
std::string ManualTargetPage::DottedAddress() const { return {}; }
void ManualTargetPage::Tell(int, QWidget*) {}

}  // namespace quor
