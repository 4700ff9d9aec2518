#include "pages/AutoTargetPage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quor {

AutoTargetPage::AutoTargetPage(QWidget* parent) : QWidget(parent) {
    auto* notice = new QLabel(QStringLiteral("Automatic mode is not available in this build yet.\n"
                                             "Go Back and choose Manual mode to upgrade a camera."),
                              this);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
}

void AutoTargetPage::SetDiscoveryState(const DiscoveryState* state, bool hiddenMode) {
    discovery_ = state;
    hiddenMode_ = hiddenMode;
}

}  // namespace quor
