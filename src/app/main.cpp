#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

// QUOR_WINDOW: 1 in a build made with Qt, which opens the wizard; 0 in one made without it,
// which is the command line alone.
#if QUOR_WINDOW
#include <QApplication>

#include "app/UpgradeWizard.h"
#include "pages/RecoveryDialog.h"
#endif

namespace {

// A program started with standard input, output or error closed would hand that number to the
// next file or socket it opens, and its notices would then go into a report or a camera's
// connection: each closed one is opened on /dev/null instead.
void KeepStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace

// The command line is read first, so that --help, --version, a batch and a refused setting need
// no display and touch no network; the rest is one modal wizard, and the program ends when it
// closes. A build without a window refuses the wizard there, so it ends in the command line.
int main(int argc, char** argv) {
    KeepStandardDescriptors();
    // An output whose reader has gone (`quor-upgrade --batch ... | head`) must not end the
    // program between a camera's firmware and its settings: a failed write is handled where it
    // is made instead.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#if QUOR_WINDOW
    if (std::optional<int> status =
            quor::PrepareFromCommandLine(args, stdout, stderr, quor::ProgramKind::WithWindow)) {
        return *status;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quor-upgrade"));
    // Before page 0: cameras that an upgrade cut off (a power loss, a kill) are offered for
    // their settings first.
    quor::RecoveryDialog::OfferRecovery(nullptr);
    quor::UpgradeWizard wizard;
    wizard.exec();
    return 0;
#else
    constexpr int kNoWindow = 2;  // never reached: the command line refuses the wizard
    return quor::PrepareFromCommandLine(args, stdout, stderr, quor::ProgramKind::WithoutWindow)
        .value_or(kNoWindow);
#endif
}
