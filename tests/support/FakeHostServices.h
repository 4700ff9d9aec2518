#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/WindowHost.h"

namespace quor::test {

// Shell services for tests: records the pages opened, the beeps, the flashes and the
// notifications.
class RecordingShell : public HostShell {
  public:
    bool OpenUrl(const std::string& url) override;
    void Beep() override;
    void Flash() override;
    void Notify(const std::u16string& summary, const std::u16string& body) override;

    std::vector<std::string> Urls() const;
    int Beeps() const;
    int Flashes() const;
    // Each notification's summary and body, joined by a line break.
    std::vector<std::u16string> Notifications() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> urls_;
    std::vector<std::u16string> notifications_;
    int beeps_ = 0;
    int flashes_ = 0;
};

// A clipboard holding a given text.
class FakeClipboard : public ClipboardReader {
  public:
    void SetText(std::u16string text) { text_ = std::move(text); }
    std::u16string ReadText() override { return text_; }

  private:
    std::u16string text_;
};

// A file chooser that "chooses" a given path, or is cancelled when it has none; the same path
// serves to open and to save.
class FakeFileChooser : public FileChooser {
  public:
    void SetPath(std::string path) { path_ = std::move(path); }
    bool ChooseOpenFile(const std::u16string& filter, std::string& pathOut) override;
    bool ChooseSaveFile(const std::u16string& filter, const std::u16string& suggestedName,
                        std::string& pathOut) override;
    // The filter of the last request, and the name a save request proposed.
    const std::u16string& LastFilter() const { return filter_; }
    const std::u16string& SuggestedName() const { return suggestedName_; }
    int SaveRequests() const { return saveRequests_; }

  private:
    std::string path_;
    std::u16string filter_;
    std::u16string suggestedName_;
    int saveRequests_ = 0;
};

}  // namespace quor::test
