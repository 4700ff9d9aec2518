#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quor {

// A message box as the user sees it: its text, caption, buttons and icon.
enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxIcon { None, Stop, Question, Exclamation, Information };
// The button pressed. A box closed without one (Escape, the window's Close) answers Cancel when
// it offers Cancel, No when it offers No, and Ok otherwise.
enum class BoxAnswer { Ok, Cancel, Yes, No };

struct BoxRequest {
    std::u16string text;
    std::u16string caption;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;

    bool operator==(const BoxRequest&) const = default;
};

// The answer of a box closed without one of its buttons.
constexpr BoxAnswer DismissAnswer(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::OkCancel:
            return BoxAnswer::Cancel;
        case BoxButtons::YesNo:
            return BoxAnswer::No;
        case BoxButtons::Ok:
            break;
    }
    return BoxAnswer::Ok;
}

// The repeating timers a window runs for its pages and lists. A camera's own waits never use
// them: they keep their time on the camera client's threads.
enum class WindowTimer {
    AddedProbe,      // the added-cameras list's inquiries
    DetectedProbe,   // the detected list's network tests
    Identify,        // the batch's identification inquiries
    BatchScheduler,  // the batch scheduler's tick
    BatchConfirm,    // the batch page's delay before its confirmation
    Discovery,       // the discovery run's repeated enquiry and stop
    DiscoveryWait,   // the automatic page's wait for discovery
};

// What core code may ask of the window that owns it (the wizard or the batch page).
// Implemented with Qt by the application and by a recording fake in tests. Every call may come
// from any thread: the implementation carries it over to the interface thread (a message box
// asked for by a worker is shown there while the worker waits for the answer).
class WindowHost {
  public:
    virtual ~WindowHost() = default;

    // Starts or restarts a repeating timer. The period is nominal; the host scales it through
    // the clock. Each tick reaches the window's own timer handler with this id.
    virtual void SetTimer(WindowTimer id, int64_t periodMs) = 0;
    virtual void KillTimer(WindowTimer id) = 0;
    // Queues `event` to run on the window's interface thread; returns at once. A host that is
    // shutting down (or a loop that has ended) drops it without running it.
    virtual void Post(std::function<void()> event) = 0;
    // Shows a modal message box and returns the button pressed.
    virtual BoxAnswer MessageBox(const BoxRequest& box) = 0;
};

// Shell services: the default browser, the bell, drawing attention to a window, a desktop
// notification.
class HostShell {
  public:
    virtual ~HostShell() = default;
    virtual bool OpenUrl(const std::string& url) = 0;
    virtual void Beep() = 0;
    virtual void Flash() = 0;
    // A desktop notification, where the desktop offers them; nothing otherwise.
    virtual void Notify(const std::u16string& /*summary*/, const std::u16string& /*body*/) {}
};

// Plain-text clipboard.
class ClipboardReader {
  public:
    virtual ~ClipboardReader() = default;
    // The clipboard's text, empty when it holds none.
    virtual std::u16string ReadText() = 0;
};

// The file choosers: a file to read, and where to write one.
class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // Asks the user for an existing file; false when the user cancelled.
    virtual bool ChooseOpenFile(const std::u16string& filter, std::string& pathOut) = 0;
    // Asks the user where to write a file, proposing `suggestedName`; false when the user
    // cancelled. A file chosen may exist (the chooser has asked whether to replace it).
    virtual bool ChooseSaveFile(const std::u16string& filter, const std::u16string& suggestedName,
                                std::string& pathOut) = 0;
};

}  // namespace quor
