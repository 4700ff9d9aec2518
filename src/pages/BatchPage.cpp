#include "pages/BatchPage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quor {

BatchPage::BatchPage(QWidget* parent) : QWidget(parent) {
    auto* notice =
        new QLabel(QStringLiteral("Batch upgrade is not available in this build yet."), this);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
}

}  // namespace quor
