#include <QApplication>

#include "app/UpgradeWizard.h"

// One modal wizard; the program ends when it closes.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quor-upgrade"));
    quor::UpgradeWizard wizard;
    wizard.exec();
    return 0;
}
