// Renders the wizard's first three pages, as the user first sees each, into PNG files:
//   quor-screenshots <output folder>
// Runs offscreen by default; discovery is left out, so nothing goes on the network.
#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <cstdio>

#include "app/UpgradeWizard.h"
#include "pages/LicencePage.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }

    quor::UpgradeWizard::Options options;
    options.startDiscovery = false;
    quor::UpgradeWizard wizard(nullptr, options);
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    QApplication::processEvents();

    struct Shot {
        const char* file;
        int page;
    };
    const Shot shots[] = {
        {"page0-precautions.png", 0}, {"page1-licence.png", 1}, {"page2-mode.png", 2}};
    for (const Shot& shot : shots) {
        while (wizard.PageIndex() < shot.page) {
            // The licence page is shown as it opens ("Not agree"); agree only to move on.
            if (wizard.PageIndex() == 1) wizard.Licence()->AgreeRadio()->click();
            wizard.OnNext();
        }
        QApplication::processEvents();
        const QString path = out.filePath(QString::fromLatin1(shot.file));
        if (!wizard.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
