#include "controls/QtWindowHost.h"

#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <condition_variable>

#include "controls/DisplayText.h"
#include "platform/Clock.h"

namespace quor {
namespace {

std::mutex g_defaultMutex;
QtWindowHost::Answerer g_defaultAnswerer;

QMessageBox::Icon IconOf(unsigned style) {
    switch (style & 0xF0) {
        case MB_ICONSTOP:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// The answer a box gives when it is closed without one of its buttons (Escape, the window's
// Close, or a host that is shutting down).
int DismissAnswer(unsigned style) {
    switch (style & 0x0F) {
        case MB_OKCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        default:
            return IDOK;
    }
}

}  // namespace

struct QtWindowHost::BoxRequest {
    std::u16string text;
    std::u16string caption;
    unsigned style = 0;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    int answer = 0;
};

QtWindowHost::QtWindowHost(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

QtWindowHost::~QtWindowHost() { Shutdown(); }

void QtWindowHost::SetAnswerer(Answerer answerer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerer_ = std::move(answerer);
}

void QtWindowHost::SetDefaultAnswerer(Answerer answerer) {
    std::lock_guard<std::mutex> lock(g_defaultMutex);
    g_defaultAnswerer = std::move(answerer);
}

void QtWindowHost::Shutdown() {
    std::vector<std::shared_ptr<BoxRequest>> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shutDown_ = true;
        waiting.swap(waiting_);
    }
    for (auto& request : waiting) {
        std::lock_guard<std::mutex> lock(request->mutex);
        if (!request->done) {
            request->done = true;
            request->answer = IDCANCEL;
        }
        request->cv.notify_all();
    }
    if (OnInterfaceThread()) {
        for (auto& [id, timer] : timers_) timer->stop();
    }
}

bool QtWindowHost::OnInterfaceThread() const { return QThread::currentThread() == thread(); }

void QtWindowHost::SetTimer(uintptr_t id, int64_t periodMs) {
    if (OnInterfaceThread()) {
        DoSetTimer(id, periodMs);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, id, periodMs] { DoSetTimer(id, periodMs); }, Qt::QueuedConnection);
}

void QtWindowHost::KillTimer(uintptr_t id) {
    if (OnInterfaceThread()) {
        DoKillTimer(id);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, id] { DoKillTimer(id); }, Qt::QueuedConnection);
}

void QtWindowHost::DoSetTimer(uintptr_t id, int64_t periodMs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutDown_) return;
    }
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        // Scaled periods are short (a second at 0.01 is 10 ms): keep them exact.
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (shutDown_) return;
            }
            if (timerHandler_) timerHandler_(id);
        });
    }
    // Setting a running timer again restarts it with the new period.
    timer->start(static_cast<int>(Clock::Real(periodMs).count()));
}

void QtWindowHost::DoKillTimer(uintptr_t id) {
    auto it = timers_.find(id);
    // The QTimer is kept: a handler may kill its own timer while its tick is being delivered.
    if (it != timers_.end()) it->second->stop();
}

bool QtWindowHost::TimerActive(uintptr_t id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

void QtWindowHost::Post(unsigned message, uintptr_t wParam, intptr_t lParam) {
    QMetaObject::invokeMethod(
        this,
        [this, message, wParam, lParam] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (shutDown_) return;
            }
            if (postHandler_) postHandler_(message, wParam, lParam);
        },
        Qt::QueuedConnection);
}

int QtWindowHost::MessageBox(const std::u16string& text, const std::u16string& caption,
                             unsigned style) {
    if (OnInterfaceThread()) return ShowBox(text, caption, style);

    auto request = std::make_shared<BoxRequest>();
    request->text = text;
    request->caption = caption;
    request->style = style;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutDown_) return DismissAnswer(style);
        waiting_.push_back(request);
    }
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            {
                std::lock_guard<std::mutex> lock(request->mutex);
                if (request->done) return;  // released by Shutdown()
            }
            int answer = ShowBox(request->text, request->caption, request->style);
            std::lock_guard<std::mutex> lock(request->mutex);
            if (!request->done) {
                request->done = true;
                request->answer = answer;
            }
            request->cv.notify_all();
        },
        Qt::QueuedConnection);

    int answer;
    {
        std::unique_lock<std::mutex> lock(request->mutex);
        request->cv.wait(lock, [&] { return request->done; });
        answer = request->answer;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(waiting_, request);
    return answer;
}

int QtWindowHost::ShowBox(const std::u16string& text, const std::u16string& caption,
                          unsigned style) {
    Answerer answerer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answerer = answerer_;
    }
    if (!answerer) {
        std::lock_guard<std::mutex> lock(g_defaultMutex);
        answerer = g_defaultAnswerer;
    }

    int answer = 0;
    if (answerer) {
        answer = answerer(text, caption, style);
    } else {
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        switch (style & 0x0F) {
            case MB_OKCANCEL:
                buttons = QMessageBox::Ok | QMessageBox::Cancel;
                break;
            case MB_YESNO:
                buttons = QMessageBox::Yes | QMessageBox::No;
                break;
            default:
                break;
        }
        QMessageBox box(IconOf(style), DisplayText(caption), DisplayText(text), buttons, window_);
        switch (box.exec()) {
            case QMessageBox::Ok:
                answer = IDOK;
                break;
            case QMessageBox::Cancel:
                answer = IDCANCEL;
                break;
            case QMessageBox::Yes:
                answer = IDYES;
                break;
            case QMessageBox::No:
                answer = IDNO;
                break;
            default:
                answer = DismissAnswer(style);
                break;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(Box{text, caption, style, answer});
    return answer;
}

std::vector<QtWindowHost::Box> QtWindowHost::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

void QtWindowHost::ClearBoxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
}

}  // namespace quor
