// The add-other-cameras list: blank rows, stored addresses and their duplicate marks,
// renumbering, what counts as valid, the probes against fake cameras, and the hand-over to the
// detected list.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DetectedRow.h"
#include "FakeFleet.h"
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

using test::kModels;

class AddedCameraListTest : public ::testing::Test {
  protected:
    void TearDown() override { Clock::SetScaleForTesting(1.0); }

    // Appends a row and stores `address` into it.
    static int Enter(AddedCameraList& list, Ipv4Octets address, int port = 80) {
        const int row = list.AppendBlankRow();
        list.StoreAddress(row, address, port);
        return row;
    }
    // What a column shows: 1 address, 2 model or probe state, 3 serial, 4 version.
    static std::u16string Text(const AddedCameraEntry& e, int column) {
        switch (column) {
            case 1:
                return e.entered ? AddressText16(e.address, e.webPort) : std::u16string();
            case 2:
                return ModelColumnText(e);
            case 3:
                return e.serial;
            default:
                return e.version;
        }
    }
    static std::vector<std::u16string> Column(const AddedCameraList& list, int column) {
        std::vector<std::u16string> texts;
        for (int row = 0; row < list.RowCount(); ++row)
            texts.push_back(Text(list.Row(row), column));
        return texts;
    }
    static std::vector<int> Numbers(const AddedCameraList& list) {
        std::vector<int> numbers;
        for (int row = 0; row < list.RowCount(); ++row) numbers.push_back(list.Row(row).number);
        return numbers;
    }
    static std::vector<SharedAddress> Marks(const AddedCameraList& list) {
        std::vector<SharedAddress> marks;
        for (int row = 0; row < list.RowCount(); ++row) marks.push_back(list.Row(row).shared);
        return marks;
    }
    // Ticks the probe timer until no probe is left.
    static bool ProbeAll(AddedCameraList& list, int limitMs = 10000) {
        return WaitFor(
            [&] {
                list.OnTimer(WindowTimer::AddedProbe);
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
    EXPECT_EQ(list.Row(blank).number, 1);
    EXPECT_EQ(list.Row(blank).probe, ProbeState::NotProbed);
    EXPECT_EQ(list.Row(blank).address, (Ipv4Octets{192, 168, 0, 100}));
    EXPECT_EQ(list.Row(blank).webPort, 80);
    EXPECT_FALSE(list.Entered(blank));
    list.StoreAddress(blank, {10, 0, 0, 1}, 8080);
    EXPECT_TRUE(list.Entered(0));
    EXPECT_EQ(list.Row(0).address, (Ipv4Octets{10, 0, 0, 1}));
    EXPECT_EQ(list.Row(0).webPort, 8080);
    EXPECT_EQ(list.Row(0).probe, ProbeState::Queued);
    EXPECT_EQ(ModelColumnText(list.Row(0)), u"Queued...");
    EXPECT_TRUE(host_.TimerActive(WindowTimer::AddedProbe));
    // The next blank row starts from the last address stored.
    const int next = list.AppendBlankRow();
    EXPECT_EQ(list.Row(next).address, (Ipv4Octets{10, 0, 0, 1}));
    EXPECT_EQ(list.Row(next).webPort, 8080);
    // ... and a blank row is no camera: it marks nothing.
    EXPECT_EQ(list.Row(0).shared, SharedAddress::Unique);
    list.StoreAddress(next, {10, 0, 0, 1}, 80);  // same address, other port: a duplicate
    Enter(list, {10, 0, 0, 50});                 // an address the detected list holds
    Enter(list, {10, 0, 0, 4});
    EXPECT_EQ(list.CounterText(), u"2/6");
    EXPECT_EQ(Marks(list), (std::vector<SharedAddress>{
                               SharedAddress::SharedInList, SharedAddress::SharedInList,
                               SharedAddress::SharedWithDetected, SharedAddress::Unique}));

    // Deleting 002 renumbers the rows behind it and leaves their other cells alone; the marks
    // are renewed and the row below the deleted one is selected.
    list.DeleteRow(1);
    EXPECT_EQ(Numbers(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Column(list, 1),
              (std::vector<std::u16string>{u"10.0.0.1:8080", u"10.0.0.50", u"10.0.0.4"}));
    EXPECT_EQ(list.Row(0).shared, SharedAddress::Unique);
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
    EXPECT_EQ(Numbers(list), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.Row(list.SelectedRow()).number, 2);
    list.SortByColumn(1);
    EXPECT_EQ(Column(list, 1),
              (std::vector<std::u16string>{u"10.0.0.1", u"10.0.0.10", u"10.0.0.9"}));
    list.SortByColumn(1);
    EXPECT_EQ(Column(list, 1),
              (std::vector<std::u16string>{u"10.0.0.9", u"10.0.0.10", u"10.0.0.1"}));
    EXPECT_EQ(list.Row(list.SelectedRow()).address, (Ipv4Octets{10, 0, 0, 10}));
}

// ---- Probes against fake cameras ----------------------------------------------------------

class AddedCameraProbes : public AddedCameraListTest {
  protected:
    fakecam::FakeCamera& Camera(int n, const std::function<void(fakecam::Settings&)>& script = {}) {
        fakecam::Settings settings;
        settings.serial = "S" + std::to_string(n);
        settings.softVersion = "2.41";
        if (script) script(settings);
        cameras_.Add("127.0.0." + std::to_string(n + 1), 0, settings);
        return *cameras_.back();
    }
    static Ipv4Octets AddressOf(int n) { return {127, 0, 0, uint8_t(n + 1)}; }
    static size_t Inquiries(fakecam::FakeCamera& camera) {
        return camera.RequestsTo("/command/inquiry.cgi").size();
    }

    test::FakeFleet cameras_;
};

TEST_F(AddedCameraProbes, EachRowShowsWhatItsCameraAnswered) {
    AddedCameraList list(&host_, kModels, 10);
    Enter(list, AddressOf(1), Camera(1).Port());
    Enter(list, AddressOf(2), Camera(2, [](auto& s) { s.modelName = "ZEB-QK4200"; }).Port());
    Enter(list, AddressOf(3), Camera(3, [](auto& s) { s.refusing = true; }).Port());
    Enter(list, AddressOf(4), Camera(4, [](auto& s) { s.softVersion = "emergency"; }).Port());
    EXPECT_FALSE(list.OkEnabled());
    EXPECT_FALSE(list.Valid(0));  // a pending probe is not a valid row

    list.OnTimer(WindowTimer::AddedProbe);
    EXPECT_EQ(Column(list, 2), (std::vector<std::u16string>{u"Searching...", u"Searching...",
                                                            u"Queued...", u"Queued..."}));
    ASSERT_TRUE(ProbeAll(list));
    list.OnTimer(WindowTimer::AddedProbe);
    EXPECT_EQ(Column(list, 2), (std::vector<std::u16string>{u"ZEB-QK420", u"Not a camera",
                                                            u"No response", u"ZEB-QK420"}));
    EXPECT_EQ(Column(list, 3), (std::vector<std::u16string>{u"S1", u"", u"", u"S4"}));
    EXPECT_EQ(Column(list, 4), (std::vector<std::u16string>{u"2.41", u"", u"", u"unknown"}));
    std::vector<ProbeState> probes;
    for (int row = 0; row < list.RowCount(); ++row) probes.push_back(list.Row(row).probe);
    EXPECT_EQ(probes, (std::vector<ProbeState>{ProbeState::Answered, ProbeState::NotACamera,
                                               ProbeState::NoResponse, ProbeState::Answered}));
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
    detected.AddRow(0, test::DetectedRow(u"08-00-46-00-00-99", {10, 9, 9, 9}, 80, u"S9"));
    EXPECT_EQ(list.HandOver(detected), 1);  // row 4 waits for its probe again
    ASSERT_EQ(detected.RowCount(), 2);
    const CameraEntry& handed = detected.Row(1);
    EXPECT_TRUE(handed.mac.empty());
    EXPECT_EQ(handed.model, u"ZEB-QK420");
    EXPECT_EQ(handed.serial, u"S1");
    EXPECT_EQ(handed.version, u"2.41");
    EXPECT_FALSE(handed.dhcp);
    EXPECT_EQ(handed.addedOrder, 0);
    EXPECT_TRUE(handed.isTarget);
    EXPECT_EQ(handed.address, AddressOf(1));
    EXPECT_EQ(handed.webPort, cameras_[0]->Port());
}

TEST_F(AddedCameraProbes, ProbesStayWithTheirRowsAcrossDeletesAndLimits) {
    Clock::SetScaleForTesting(0.01);
    AddedCameraList list(&host_, kModels, 10);
    Enter(list, AddressOf(1), Camera(1, [](auto& s) { s.silentPaths = {"*"}; }).Port());
    Enter(list, AddressOf(2), Camera(2).Port());
    Enter(list, AddressOf(3), Camera(3).Port());
    list.OnTimer(WindowTimer::AddedProbe);
    ASSERT_TRUE(cameras_[0]->WaitForRequests("", 1, 5s));

    // Deleting 001 cancels its probe at once and renumbers the others; their results still
    // reach their own rows.
    const auto before = std::chrono::steady_clock::now();
    list.DeleteRow(0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(list.PendingProbes(), 2);
    ASSERT_TRUE(ProbeAll(list));
    EXPECT_EQ(Column(list, 3), (std::vector<std::u16string>{u"S2", u"S3"}));
    EXPECT_EQ(Numbers(list), (std::vector<int>{1, 2}));

    // A probe that passes its limit is cancelled and shows "No response".
    Enter(list, AddressOf(4), Camera(4, [](auto& s) { s.silentPaths = {"*"}; }).Port());
    // Taken before the tick that starts the probe, which counts its limit from then on.
    const auto started = Clock::Now();
    list.OnTimer(WindowTimer::AddedProbe);
    ASSERT_TRUE(ProbeAll(list, 20000));
    EXPECT_GE(Clock::NominalMsSince(started), kProbeLimitMs);
    EXPECT_EQ(list.Row(2).probe, ProbeState::NoResponse);
    EXPECT_EQ(Column(list, 2)[2], u"No response");
    EXPECT_FALSE(list.Valid(2));
}

}  // namespace
