#include "pages/ResultPage.h"

namespace quor {

ResultPage::ResultPage(QWidget* parent) : QWidget(parent) {}
void ResultPage::SetAddressText(const QString&) {}
void ResultPage::SetResultVersion(const QString&) {}
QString ResultPage::AddressText() const { return {}; }
QString ResultPage::ResultText() const { return {}; }
int ResultPage::ProgressValue() const { return 0; }

}  // namespace quor
