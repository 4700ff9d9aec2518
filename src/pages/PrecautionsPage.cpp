/*
 * Builds the first page: a bold, centred, read-only headline made from the model name and version
 * label, and the catalogue's precautions in a read-only text. It also titles the top-level window
 * from the headline.
 */
#include "pages/PrecautionsPage.h"

#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "controls/DisplayText.h"
#include "resources/MessageIds.h"

namespace quor {

PrecautionsPage::PrecautionsPage(QWidget* parent, WindowHost* host, const QString& modelName,
                                 const QString& versionLabel)
    : QWidget(parent) {
    // For model X and label V, the headline is "X V Firmware Upgrade" and the window title is
    // "Quor X V Firmware Upgrade". Without a parent, no title is set.
    headline_ = modelName + QLatin1Char(' ') + versionLabel + QStringLiteral(" Firmware Upgrade");
    if (parent) parent->window()->setWindowTitle(QStringLiteral("Quor ") + headline_);

    headlineEdit_ = new QLineEdit(headline_, this);
    headlineEdit_->setObjectName(QStringLiteral("headline"));
    headlineEdit_->setReadOnly(true);
    headlineEdit_->setAlignment(Qt::AlignCenter);
    // NoFocus keeps the headline out of the Tab order, so focus goes to the body.
    headlineEdit_->setFocusPolicy(Qt::NoFocus);
    QFont font = headlineEdit_->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    headlineEdit_->setFont(font);

    bodyEdit_ = new QPlainTextEdit(this);
    bodyEdit_->setObjectName(QStringLiteral("body"));
    bodyEdit_->setReadOnly(true);
    bodyEdit_->setPlainText(DisplayText(msg::kPrecautions, host));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 8);
    layout->addWidget(headlineEdit_);
    layout->addWidget(bodyEdit_, 1);
}

}  // namespace quor
