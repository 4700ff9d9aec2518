#include "pages/ProgressPage.h"

namespace quor {

ProgressPage::ProgressPage(QWidget* parent) : QWidget(parent) {}
void ProgressPage::SetAddressText(const QString&) {}
void ProgressPage::SetCurrentVersion(const QString&) {}
void ProgressPage::SetNewVersion(const QString&) {}
void ProgressPage::SetStatusLine(const QString&) {}
void ProgressPage::ShowStatus(int) {}
void ProgressPage::ResetProgress() {}
void ProgressPage::SetSetupChoice(bool, bool) {}
int ProgressPage::ProgressValue() const { return 0; }
QString ProgressPage::AddressText() const { return {}; }
QString ProgressPage::CurrentVersionText() const { return {}; }
QString ProgressPage::NewVersionText() const { return {}; }
QString ProgressPage::StatusLineText() const { return {}; }
QString ProgressPage::StatusText() const { return {}; }
QString ProgressPage::SetupLineText() const { return {}; }

}  // namespace quor
