/*
 * Test doubles for the host's shell and file chooser. RecordingShell records each call under one
 * mutex, so calls from any thread are counted, and its getters return copies taken under the same
 * lock. FakeFileChooser remembers the last request and answers with the path it was given.
 */
#include "FakeHostServices.h"

namespace quor::test {

bool RecordingShell::OpenUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    urls_.push_back(url);
    return true;
}

void RecordingShell::Beep() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++beeps_;
}

void RecordingShell::Flash() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++flashes_;
}

void RecordingShell::Notify(const std::u16string& summary, const std::u16string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    notifications_.push_back(summary + u"\n" + body);
}

// A copy, so the caller can read it while other threads keep notifying.
std::vector<std::u16string> RecordingShell::Notifications() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notifications_;
}

std::vector<std::string> RecordingShell::Urls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return urls_;
}

int RecordingShell::Beeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return beeps_;
}

int RecordingShell::Flashes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flashes_;
}

// The filter is recorded even when the choice is cancelled; an empty path means cancelled, and
// pathOut is then left unchanged.
bool FakeFileChooser::ChooseOpenFile(const std::u16string& filter, std::string& pathOut) {
    filter_ = filter;
    if (path_.empty()) return false;
    pathOut = path_;
    return true;
}

bool FakeFileChooser::ChooseSaveFile(const std::u16string& filter,
                                     const std::u16string& suggestedName, std::string& pathOut) {
    filter_ = filter;
    suggestedName_ = suggestedName;
    // Counts every save request, cancelled ones too.
    ++saveRequests_;
    if (path_.empty()) return false;
    pathOut = path_;
    return true;
}

}  // namespace quor::test
