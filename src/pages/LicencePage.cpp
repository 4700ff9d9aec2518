/*
 * Builds the licence page: one read-only scrolling text made of the heading and the catalogue
 * blocks, with two exclusive radio buttons below it. Each change of choice enables the wizard's
 * Next button only while "Agree" is checked, and IsAgreed reads the choice back when the wizard
 * asks.
 */
#include "pages/LicencePage.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/DisplayText.h"
#include "resources/MessageIds.h"

namespace quor {

LicencePage::LicencePage(QWidget* parent, WindowHost* host, QPushButton* nextButton)
    : QWidget(parent), next_(nextButton) {
    // The heading and the parties, then the ten sections, in one scrolling text.
    QString agreement = DisplayText(msg::kLicenceHead, host);
    // The block ids are taken as a contiguous range, and the last one is included.
    for (int id = msg::kLicenceFirstBlock; id <= msg::kLicenceLastBlock; ++id)
        agreement += DisplayText(id, host);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("agreement"));
    text_->setReadOnly(true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setPlainText(agreement);

    notAgree_ = new QRadioButton(DisplayText(msg::kNotAgree, host), this);
    notAgree_->setObjectName(QStringLiteral("notAgree"));
    agree_ = new QRadioButton(DisplayText(msg::kAgree, host), this);
    agree_->setObjectName(QStringLiteral("agree"));
    auto* group = new QButtonGroup(this);
    group->addButton(notAgree_);
    group->addButton(agree_);
    // This button is checked before the signals are connected, so building the page does not touch
    // Next; Next's first state is left to the wizard.
    notAgree_->setChecked(true);
    connect(notAgree_, &QRadioButton::toggled, this, &LicencePage::OnChoice);
    connect(agree_, &QRadioButton::toggled, this, &LicencePage::OnChoice);

    auto* choices = new QHBoxLayout;
    choices->addStretch(1);
    choices->addWidget(notAgree_);
    choices->addSpacing(24);
    choices->addWidget(agree_);
    choices->addSpacing(16);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 8);
    layout->addWidget(text_, 1);
    layout->addLayout(choices);
}

void LicencePage::OnChoice() {
    // Both buttons' toggled signals call this, so one switch runs it twice; both calls read the
    // same final state. A null Next button is skipped.
    if (next_) next_->setEnabled(agree_->isChecked());
}

bool LicencePage::IsAgreed() {
    QRadioButton* selected = agree_->isChecked() ? agree_ : notAgree_;
    selected->setFocus(Qt::OtherFocusReason);
    return agree_->isChecked();
}

}  // namespace quor
