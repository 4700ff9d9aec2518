#pragma once

// What most tests of the lists, the batch and the command line start from: the models the tool
// is made for, and a fleet of started fake cameras. Header only: the fake camera is a library
// of its own, linked by the tests that use it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakecam/FakeCamera.h"

namespace quor::test {

// The model list the lists, clients and scheduler are given, as the program loads it: the one
// model, then the empty line after the last CR LF.
inline const std::vector<std::string> kModels = {"ZEB-QK420", ""};

// Fake cameras owned by a test, each started as it is added; a camera that cannot listen fails
// the test where it was added. Indexing gives the owning pointer, so `fleet[i]->Port()` reads
// as it would on a plain vector of cameras.
class FakeFleet {
  public:
    // A camera on `ip`:`port` (0: a port the system picks).
    fakecam::FakeCamera& Add(const std::string& ip, int port, const fakecam::Settings& settings) {
        cameras_.push_back(std::make_unique<fakecam::FakeCamera>(ip, port, settings));
        EXPECT_TRUE(cameras_.back()->Start()) << ip << ": " << cameras_.back()->ErrorText();
        return *cameras_.back();
    }
    // A camera on 127.0.0.<host>, on a port the system picks: each camera its own address.
    fakecam::FakeCamera& AddAt(int host, const fakecam::Settings& settings) {
        return Add("127.0.0." + std::to_string(host), 0, settings);
    }

    size_t size() const { return cameras_.size(); }
    bool empty() const { return cameras_.empty(); }
    const std::unique_ptr<fakecam::FakeCamera>& operator[](size_t i) const { return cameras_[i]; }
    const std::unique_ptr<fakecam::FakeCamera>& back() const { return cameras_.back(); }
    auto begin() const { return cameras_.begin(); }
    auto end() const { return cameras_.end(); }
    void clear() { cameras_.clear(); }

  private:
    std::vector<std::unique_ptr<fakecam::FakeCamera>> cameras_;
};

}  // namespace quor::test
