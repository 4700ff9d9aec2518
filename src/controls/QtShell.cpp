#include "controls/QtShell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QThread>
#include <QUrl>
#include <QWidget>

#if QUOR_DESKTOP_BUS
#include <QFileInfo>
#include <QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#endif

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

void QtShell::Notify(const std::u16string& summary, const std::u16string& body) {
#if QUOR_DESKTOP_BUS
    const QString title = QString::fromStdU16String(summary);
    const QString text = QString::fromStdU16String(body);
    OnInterfaceThread([title, text] {
        // Only a session that has a bus is asked: without one, connecting could start a bus
        // daemon of its own.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
            (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))))
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        call << QStringLiteral("quor-upgrade") << 0u << QStringLiteral("quor-upgrade") << title
             << text << QStringList() << QVariantMap() << -1;
        // Sent without waiting for an answer: a desktop without a notification service keeps
        // nobody waiting.
        bus.send(call);
    });
#else
    (void)summary;
    (void)body;
#endif
}

}  // namespace quor
