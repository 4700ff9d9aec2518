#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/UpgradeWizard.h"

// One modal wizard; the program ends when it closes. The command line is read first, so that
// --help, --version and a refused setting need no display and touch no network.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (std::optional<int> status = quor::PrepareFromCommandLine(args, stdout, stderr)) {
        return *status;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quor-upgrade"));
    quor::UpgradeWizard wizard;
    wizard.exec();
    return 0;
}
