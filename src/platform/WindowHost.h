#pragma once

#include <cstdint>
#include <string>

namespace quor {

// Message-box styles and answers, with the numeric values the tool has always used, so a test
// can assert exactly what the user saw.
enum MessageBoxStyle : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNO = 0x4,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum MessageBoxAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_APP = 0x8000;

// What core code may ask of the window that owns it (the wizard or the batch page).
// Implemented with Qt by the application and by a recording fake in tests. Every call may come
// from any thread: the implementation carries it over to the interface thread (a message box
// asked for by a worker is shown there while the worker waits for the answer).
class WindowHost {
  public:
    virtual ~WindowHost() = default;

    // Starts or restarts a repeating timer. The period is nominal; the host scales it through
    // the clock. Each tick reaches the window's own timer handler with this id.
    virtual void SetTimer(uintptr_t id, int64_t periodMs) = 0;
    virtual void KillTimer(uintptr_t id) = 0;
    // Queues a message for the window's interface thread; returns at once.
    virtual void Post(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    // Shows a modal message box and returns the button pressed (IDOK, IDYES, ...).
    virtual int MessageBox(const std::u16string& text, const std::u16string& caption,
                           unsigned style) = 0;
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
