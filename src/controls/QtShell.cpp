#include "controls/QtShell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QThread>
#include <QUrl>
#include <QWidget>

namespace quor {
namespace {

// Runs `fn` on the interface thread, waiting for it when called from another thread.
template <typename Fn>
void OnInterfaceThread(Fn fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread()) {
        fn();
    } else {
        QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
    }
}

}  // namespace

bool QtShell::OpenUrl(const std::string& url) {
    bool opened = false;
    OnInterfaceThread([&] {
        opened = QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    });
    return opened;
}

void QtShell::Beep() {
    OnInterfaceThread([] { QApplication::beep(); });
}

void QtShell::Flash() {
    QWidget* window = window_;
    OnInterfaceThread([window] {
        if (window) QApplication::alert(window);
    });
}

}  // namespace quor
