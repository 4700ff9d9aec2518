/*
 * Builds the mode choice: two radio buttons in a group box, with automatic checked first and an
 * explanation label below. The constructor gives placeholder captions. Refresh replaces them with
 * catalogue texts and focuses the selected button each time the wizard shows the page, and
 * IsManual reports the choice.
 */
#include "pages/ModePage.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/DisplayText.h"
#include "resources/MessageIds.h"

namespace quor {

ModePage::ModePage(QWidget* parent, WindowHost* host) : QWidget(parent), host_(host) {
    // The captions are placeholders until Refresh() sets the catalogue's texts, which happens
    // before the page is first shown.
    group_ = new QGroupBox(QStringLiteral("&Select a mode"), this);
    automatic_ = new QRadioButton(QStringLiteral("Automatic upgrade"), group_);
    automatic_->setObjectName(QStringLiteral("automatic"));
    manual_ = new QRadioButton(QStringLiteral("Manual upgrade"), group_);
    manual_->setObjectName(QStringLiteral("manual"));
    // Both buttons have group_ as their parent, so Qt's auto-exclusive radio buttons make them a
    // single choice.
    automatic_->setChecked(true);

    auto* groupLayout = new QVBoxLayout(group_);
    groupLayout->setContentsMargins(24, 12, 12, 12);
    groupLayout->setSpacing(12);
    groupLayout->addWidget(automatic_);
    groupLayout->addWidget(manual_);

    explanation_ = new QLabel(DisplayText(msg::kModeExplanation, host), this);
    explanation_->setObjectName(QStringLiteral("explanation"));
    explanation_->setWordWrap(true);
    explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 8);
    layout->setSpacing(20);
    layout->addWidget(group_);
    layout->addWidget(explanation_);
    layout->addStretch(1);
}

void ModePage::Refresh() {
    group_->setTitle(DisplayText(msg::kUpgradeModeGroup, host_));
    automatic_->setText(DisplayText(msg::kAutomaticMode, host_));
    manual_->setText(DisplayText(msg::kManualMode, host_));
    (manual_->isChecked() ? manual_ : automatic_)->setFocus(Qt::OtherFocusReason);
}

// The wizard reads this when Next is pressed; an unchanged page reports automatic.
bool ModePage::IsManual() const { return manual_->isChecked(); }

}  // namespace quor
