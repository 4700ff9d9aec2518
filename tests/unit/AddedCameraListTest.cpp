// The add-other-cameras list: blank rows, stored addresses and their duplicate marks,
// renumbering, what counts as valid, the probes against fake cameras, and the hand-over to the
// detected list.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordingWindowHost.h"
#include "WaitFor.h"
#include "fakecam/FakeCamera.h"
#include "lists/AddedCameraList.h"
#include "lists/DetectedCameraList.h"
#include "platform/Clock.h"

using namespace quor;
using quor::test::WaitFor;
using namespace std::chrono_literals;

namespace {

const std::vector<std::string> kModels = {"ZEB-QK420", ""};

class AddedCameraListTest : public ::testing::Test {
  protected:
    void TearDown() override { Clock::SetScaleForTesting(1.0); }

    // Appends a row and stores `address` into it.
    static int Enter(AddedCameraList& list, Ipv4Octets address, int port = 80) {
        const int row = list.AppendBlankRow();
        list.StoreAddress(row, address, port);
        return row;
    }
    static std::vector<std::u16string> Column(const AddedCameraList& list, int cell) {
        std::vector<std::u16string> texts;
        for (int row = 0; row < list.RowCount(); ++row) texts.push_back(list.Row(row).cells[cell]);
        return texts;
    }
    // Ticks the probe timer until no probe is left.
    static bool ProbeAll(AddedCameraList& list, int limitMs = 10000) {
        return WaitFor(
            [&] {
                list.OnTimer(TIMER_ADDED_PROBE);
                return list.PendingProbes() == 0;
            },
            limitMs);
    }

    test::RecordingWindowHost host_;
};

TEST_F(AddedCameraListTest, RowsMarksAndNumbers) {
    AddedCameraList list(&host_, kModels, 6);
    list.SetListedAddresses({{10, 0, 0, 50}});
    EXPECT_EQ(list.CounterText(), u"6/6");
    EXPECT_FALSE(list.OkEnabled());

    const int blank = list.AppendBlankRow();
    EXPECT_EQ(list.Row(blank).cells[0], u"001");
    EXPECT_EQ(list.Row(blank).address, (Ipv4Octets{192, 168, 0, 100}));
    EXPECT_EQ(list.Row(blank).webPort, 80);
    EXPECT_FALSE(list.Entered(blank));
    list.StoreAddress(blank, {10, 0, 0, 1}, 8080);
    EXPECT_EQ(list.Row(0).cells[1], u"10.0.0.1:8080");
    EXPECT_EQ(list.Row(0).cells[2], u"Queued...");
    EXPECT_TRUE(host_.TimerActive(TIMER_ADDED_PROBE));
    // The next blank row starts from the last address stored.
    const int next = list.AppendBlankRow();
    EXPECT_EQ(list.Row(next).address, (Ipv4Octets{10, 0, 0, 1}));
    EXPECT_EQ(list.Row(next).webPort, 8080);
    // ... and a blank row is no camera: it marks nothing.
    EXPECT_EQ(list.Row(0).duplicateMark, 0);
    list.StoreAddress(next, {10, 0, 0, 1}, 80);  // same address, other port: a duplicate
    Enter(list, {10, 0, 0, 50});                 // an address the detected list holds
    Enter(list, {10, 0, 0, 4});
    EXPECT_EQ(list.CounterText(), u"2/6");
    std::vector<int> marks;
    for (int row = 0; row < list.RowCount(); ++row) marks.push_back(list.Row(row).duplicateMark);
    EXPECT_EQ(marks, (std::vector<int>{1, 1, 2, 0}));

    // Deleting 002 renumbers the rows behind it and leaves their other cells alone; the marks
    // are renewed and the row below the deleted one is selected.
    list.DeleteRow(1);
    EXPECT_EQ(Column(list, 0), (std::vector<std::u16string>{u"001", u"002", u"003"}));
    EXPECT_EQ(Column(list, 1),
              (std::vector<std::u16string>{u"10.0.0.1:8080", u"10.0.0.50", u"10.0.0.4"}));
    EXPECT_EQ(list.Row(0).duplicateMark, 0);
    EXPECT_EQ(list.SelectedRow(), 1);
    list.DeleteRow(2);
    EXPECT_EQ(list.SelectedRow(), 1);  // the last row went: the new last one

    // Only blank rows go when the entry dialog closes.
    list.AppendBlankRow();
    list.RemoveNotEntered();
    EXPECT_EQ(list.RowCount(), 2);

    // Full: no more blank rows.
    AddedCameraList small(&host_, kModels, 1);
    EXPECT_EQ(small.AppendBlankRow(), 0);
    EXPECT_EQ(small.AppendBlankRow(), -1);
    EXPECT_EQ(small.CounterText(), u"0/1");
}

TEST_F(AddedCameraListTest, SortingByNumberStartsDescendingAndKeepsTheSelection) {
    AddedCameraList list(&host_, kModels, 10);
    Enter(list, {10, 0, 0, 9});
    Enter(list, {10, 0, 0, 10});
    Enter(list, {10, 0, 0, 1});
    list.SelectRow(1);
    list.SortByColumn(0);
    EXPECT_EQ(Column(list, 0), (std::vector<std::u16string>{u"003", u"002", u"001"}));
    EXPECT_EQ(list.Row(list.SelectedRow()).cells[0], u"002");
    list.SortByColumn(1);
    EXPECT_EQ(Column(list, 1),
              (std::vector<std::u16string>{u"10.0.0.1", u"10.0.0.10", u"10.0.0.9"}));
    list.SortByColumn(1);
    EXPECT_EQ(Column(list, 1),
              (std::vector<std::u16string>{u"10.0.0.9", u"10.0.0.10", u"10.0.0.1"}));
    EXPECT_EQ(list.Row(list.SelectedRow()).cells[1], u"10.0.0.10");
}

// ---- Probes against fake cameras ----------------------------------------------------------

class AddedCameraProbes : public AddedCameraListTest {
  protected:
    fakecam::FakeCamera& Camera(int n, const std::function<void(fakecam::Settings&)>& script = {}) {
        fakecam::Settings settings;
        settings.serial = "S" + std::to_string(n);
        settings.softVersion = "2.41";
        if (script) script(settings);
        cameras_.push_back(
            std::make_unique<fakecam::FakeCamera>("127.0.0." + std::to_string(n + 1), 0, settings));
        EXPECT_TRUE(cameras_.back()->Start()) << cameras_.back()->ErrorText();
        return *cameras_.back();
    }
    static Ipv4Octets AddressOf(int n) { return {127, 0, 0, uint8_t(n + 1)}; }
    static size_t Inquiries(fakecam::FakeCamera& camera) {
        return camera.RequestsTo("/command/inquiry.cgi").size();
    }

    std::vector<std::unique_ptr<fakecam::FakeCamera>> cameras_;
};

TEST_F(AddedCameraProbes, EachRowShowsWhatItsCameraAnswered) {
    AddedCameraList list(&host_, kModels, 10);
    Enter(list, AddressOf(1), Camera(1).Port());
    Enter(list, AddressOf(2), Camera(2, [](auto& s) { s.modelName = "ZEB-QK4200"; }).Port());
    Enter(list, AddressOf(3), Camera(3, [](auto& s) { s.refusing = true; }).Port());
    Enter(list, AddressOf(4), Camera(4, [](auto& s) { s.softVersion = "emergency"; }).Port());
    EXPECT_FALSE(list.OkEnabled());
    EXPECT_FALSE(list.Valid(0));  // a pending probe is not a valid row

    list.OnTimer(TIMER_ADDED_PROBE);
    EXPECT_EQ(Column(list, 2), (std::vector<std::u16string>{u"Searching...", u"Searching...",
                                                            u"Queued...", u"Queued..."}));
    ASSERT_TRUE(ProbeAll(list));
    list.OnTimer(TIMER_ADDED_PROBE);
    EXPECT_EQ(Column(list, 2), (std::vector<std::u16string>{u"ZEB-QK420", u"Not a camera",
                                                            u"No response", u"ZEB-QK420"}));
    EXPECT_EQ(Column(list, 3), (std::vector<std::u16string>{u"S1", u"", u"", u"S4"}));
    EXPECT_EQ(Column(list, 4), (std::vector<std::u16string>{u"2.41", u"", u"", u"unknown"}));
    std::vector<int> results;
    for (int row = 0; row < list.RowCount(); ++row) results.push_back(list.Row(row).probeResult);
    EXPECT_EQ(results, (std::vector<int>{1, 2, 2, 1}));
    EXPECT_TRUE(list.OkEnabled());
    EXPECT_TRUE(list.Valid(0));
    EXPECT_FALSE(list.AllValid());
    EXPECT_EQ(cameras_[0]->RequestsTo("/command/inquiry.cgi")[0].body, "inq=system");

    // An unchanged address is not probed again; a new port is a new address.
    list.StoreAddress(0, AddressOf(1), cameras_[0]->Port());
    EXPECT_EQ(list.PendingProbes(), 0);
    EXPECT_TRUE(list.OkEnabled());
    list.StoreAddress(3, AddressOf(4), 8080);
    EXPECT_EQ(list.PendingProbes(), 1);
    EXPECT_FALSE(list.OkEnabled());  // at once, not at the next tick

    // Valid rows go to the detected list in row order, numbered as handed over.
    DetectedCameraList detected(&host_, kModels);
    detected.AddRow(0, u"08-00-46-00-00-99", u"10.9.9.9", u"ZEB-QK420", u"S9", u"1.10",
                    {10, 9, 9, 9}, 80, -1);
    EXPECT_EQ(list.HandOver(detected), 1);  // row 4 waits for its probe again
    ASSERT_EQ(detected.RowCount(), 2);
    const CameraEntry& handed = detected.Row(1);
    EXPECT_TRUE(handed.cells[1].empty());
    EXPECT_EQ(handed.cells[3], u"ZEB-QK420");
    EXPECT_EQ(handed.cells[4], u"S1");
    EXPECT_EQ(handed.cells[5], u"2.41");
    EXPECT_EQ(handed.addedOrder, 0);
    EXPECT_EQ(handed.isTarget, 1);
    EXPECT_EQ(handed.webPort, cameras_[0]->Port());
}

TEST_F(AddedCameraProbes, ProbesStayWithTheirRowsAcrossDeletesAndLimits) {
    Clock::SetScaleForTesting(0.01);
    AddedCameraList list(&host_, kModels, 10);
    Enter(list, AddressOf(1), Camera(1, [](auto& s) { s.silentPaths = {"*"}; }).Port());
    Enter(list, AddressOf(2), Camera(2).Port());
    Enter(list, AddressOf(3), Camera(3).Port());
    list.OnTimer(TIMER_ADDED_PROBE);
    ASSERT_TRUE(cameras_[0]->WaitForRequests("", 1, 5s));

    // Deleting 001 cancels its probe at once and renumbers the others; their results still
    // reach their own rows.
    const auto before = std::chrono::steady_clock::now();
    list.DeleteRow(0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(list.PendingProbes(), 2);
    ASSERT_TRUE(ProbeAll(list));
    EXPECT_EQ(Column(list, 3), (std::vector<std::u16string>{u"S2", u"S3"}));
    EXPECT_EQ(Column(list, 0), (std::vector<std::u16string>{u"001", u"002"}));

    // A probe that passes its limit is cancelled and shows "No response".
    Enter(list, AddressOf(4), Camera(4, [](auto& s) { s.silentPaths = {"*"}; }).Port());
    // Taken before the tick that starts the probe, which counts its limit from then on.
    const auto started = Clock::Now();
    list.OnTimer(TIMER_ADDED_PROBE);
    ASSERT_TRUE(ProbeAll(list, 20000));
    EXPECT_GE(Clock::NominalMsSince(started), kProbeLimitMs);
    EXPECT_EQ(list.Row(2).cells[2], u"No response");
    EXPECT_EQ(list.Row(2).probeResult, 2);
    EXPECT_FALSE(list.Valid(2));
}

}  // namespace
