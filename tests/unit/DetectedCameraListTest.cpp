// The detected-camera list: which cameras it takes, check boxes over a selection, sorting that
// keeps every record whole, the shared-address warning, readiness for the upgrade, and the
// "Testing..." queue against fake cameras.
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
#include "lists/DetectedCameraList.h"
#include "platform/Clock.h"
#include "resources/TextCodec.h"

using namespace quor;
using quor::test::WaitFor;
using namespace std::chrono_literals;

namespace {

using test::kModels;

struct Listener : CameraListListener {
    int updateNext = 0;
    int testsFinished = 0;
    std::vector<bool> notified;
    void UpdateNext() override { ++updateNext; }
    void SelectionNotified(bool any) override { notified.push_back(any); }
    void TestFinished() override { ++testsFinished; }
};

class DetectedCameraListTest : public ::testing::Test {
  protected:
    void TearDown() override { Clock::SetScaleForTesting(1.0); }

    // A discovered camera (addedOrder -1) or, with an empty MAC, one added by hand.
    static bool Add(DetectedCameraList& list, const std::u16string& mac, Ipv4Octets address,
                    int port = 80, const std::u16string& serial = u"S1") {
        CameraEntry row = test::DetectedRow(mac, address, port, serial);
        row.addedOrder = mac.empty() ? 0 : -1;
        return list.AddRow(list.RowCount(), std::move(row));
    }
    static std::vector<int> Targets(const DetectedCameraList& list) {
        std::vector<int> targets;
        for (int row = 0; row < list.RowCount(); ++row)
            targets.push_back(list.Row(row).isTarget ? 1 : 0);
        return targets;
    }

    test::RecordingWindowHost host_;
};

TEST_F(DetectedCameraListTest, AddRowTakesEachCameraOnce) {
    DetectedCameraList list(&host_, kModels);
    EXPECT_TRUE(Add(list, u"", {10, 0, 0, 1}, 80, u""));   // neither MAC nor serial: empty list
    EXPECT_FALSE(Add(list, u"", {10, 0, 0, 2}, 80, u""));  // ... but only there
    EXPECT_TRUE(Add(list, u"08-00-46-00-00-01", {10, 0, 0, 3}, 80, u"S1"));
    EXPECT_FALSE(Add(list, u"08-00-46-00-00-01", {10, 0, 0, 4}, 80, u"S9"));  // same MAC
    EXPECT_TRUE(Add(list, u"08-00-46-00-00-02", {10, 0, 0, 5}, 80, u"S1"));   // MAC decides
    EXPECT_FALSE(Add(list, u"", {10, 0, 0, 6}, 80, u"S1"));                   // same serial
    EXPECT_TRUE(Add(list, u"", {10, 0, 0, 7}, 8080, u"S2"));
    ASSERT_EQ(list.RowCount(), 4);

    const CameraEntry& added = list.Row(3);
    EXPECT_EQ(added.number, 3);
    EXPECT_EQ(added.addedOrder, 0);
    EXPECT_TRUE(added.isTarget);
    EXPECT_EQ(added.test, TestState::Untested);
    EXPECT_EQ(added.address, (Ipv4Octets{10, 0, 0, 7}));
    EXPECT_EQ(added.webPort, 8080);
    EXPECT_FALSE(added.dhcp);
    EXPECT_EQ(added.serial, u"S2");
    EXPECT_TRUE(added.name.empty());
    EXPECT_TRUE(added.password.empty());
    EXPECT_EQ(list.WebPageUrl(3), "http://10.0.0.7:8080/");
    EXPECT_EQ(list.WebPageUrl(1), "http://10.0.0.3/");
}

TEST_F(DetectedCameraListTest, CheckBoxesFollowTheSelection) {
    struct Case {
        const char* name;
        std::vector<int> targets;  // before
        std::vector<int> selected;
        int focused;
        int clicked;  // -1: the space bar is released instead
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"one selected, click on it", {1, 1, 1, 1}, {1}, 1, 1, {1, 0, 1, 1}},
        {"one selected, click elsewhere", {1, 1, 1, 1}, {1}, 1, 3, {1, 1, 1, 0}},
        {"three selected, click a checked one", {1, 1, 0, 1}, {0, 1, 2}, 0, 1, {0, 0, 0, 1}},
        {"three selected, click an unchecked one", {1, 1, 0, 1}, {0, 1, 2}, 0, 2, {1, 1, 1, 1}},
        {"three selected, click an unselected row", {1, 1, 1, 1}, {0, 1, 2}, 0, 3, {1, 1, 1, 0}},
        {"nothing selected, click", {1, 1, 1, 1}, {}, -1, 2, {1, 1, 0, 1}},
        {"space on a selected focus", {0, 1, 1, 1}, {0, 2, 3}, 2, -1, {0, 1, 0, 0}},
        {"space on an unselected focus", {1, 1, 1, 1}, {0, 1}, 3, -1, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectedCameraList list(&host_, kModels);
        Listener listener;
        list.AddListener(&listener);
        for (int i = 0; i < 4; ++i)
            Add(list, u"MAC" + Utf8ToUtf16(std::to_string(i)), {10, 0, 0, uint8_t(i + 1)});
        for (int i = 0; i < 4; ++i)
            if (!c.targets[i]) list.ClickCheckBox(i);  // nothing selected yet: flips one
        for (int row : c.selected) list.SetSelected(row, true);
        list.SetFocusedRow(c.focused);
        listener.updateNext = 0;
        if (c.clicked >= 0)
            list.ClickCheckBox(c.clicked);
        else
            list.SpaceReleased();
        EXPECT_EQ(Targets(list), c.expected);
        EXPECT_EQ(list.SelectedRows(), c.selected);  // a check box never changes the selection
        EXPECT_EQ(listener.updateNext, c.expected != c.targets ? 1 : 0);
    }

    // A double click on a box is two presses: it ends as it began.
    DetectedCameraList list(&host_, kModels);
    Add(list, u"MAC", {10, 0, 0, 1});
    list.ClickCheckBox(0);
    list.ClickCheckBox(0);
    EXPECT_EQ(Targets(list), std::vector<int>{1});
}

TEST_F(DetectedCameraListTest, SortingKeepsEachRecordWhole) {
    DetectedCameraList list(&host_, kModels);
    // Addresses sort as text: 10.0.0.10 before 10.0.0.9.
    Add(list, u"MAC-A", {10, 0, 0, 9}, 80, u"SA");
    Add(list, u"MAC-B", {10, 0, 0, 10}, 80, u"SB");
    Add(list, u"MAC-C", {10, 0, 0, 11}, 8080, u"SC");
    list.SetCredentials(0, u"alice", u"pw");
    list.SetSelected(0, true);
    list.SetSelected(2, true);
    list.SetFocusedRow(2);

    auto macs = [&] {
        std::u16string order;
        for (int row = 0; row < list.RowCount(); ++row) {
            EXPECT_EQ(list.Row(row).number, row);
            order += list.Row(row).mac.back();
        }
        return order;
    };
    auto selectedMacs = [&] {
        std::u16string s;
        for (int row : list.SelectedRows()) s += list.Row(row).mac.back();
        return s;
    };

    list.SortByColumn(2);  // ascending
    EXPECT_EQ(macs(), u"BCA");
    list.SortByColumn(2);  // the same column again: descending
    EXPECT_EQ(macs(), u"ACB");
    list.SortByColumn(0);  // every row checked: nothing moves
    EXPECT_EQ(macs(), u"ACB");
    EXPECT_EQ(list.SortColumn(), 0);
    EXPECT_EQ(selectedMacs(), u"AC");
    EXPECT_EQ(list.Row(list.FocusedRow()).mac, u"MAC-C");
    EXPECT_EQ(list.Row(0).name, u"alice");

    // Column 0 puts unchecked rows first when some are checked; equal rows keep their order.
    list.ClickCheckBox(2);  // two selected: an unselected row flips alone
    list.SortByColumn(0);   // the same column again, now descending: checked first
    EXPECT_EQ(macs(), u"ACB");
    list.SortByColumn(0);  // ascending: unchecked first
    EXPECT_EQ(macs(), u"BAC");
    EXPECT_EQ(selectedMacs(), u"AC");
}

// The address column sorts as it reads: "DHCP" after every address, whatever address the DHCP
// camera has, and two DHCP cameras keep their order either way.
TEST_F(DetectedCameraListTest, TheAddressSortReadsDhcpAsShown) {
    DetectedCameraList list(&host_, kModels);
    list.AddRow(0, test::DetectedRow(u"MAC-A", {10, 0, 0, 9}, 80, u"SA"));
    list.AddRow(1, test::DetectedRow(u"MAC-B", {10, 0, 0, 1}, 80, u"SB", u"1.10", true));
    list.AddRow(2, test::DetectedRow(u"MAC-C", {10, 0, 0, 10}, 80, u"SC"));
    list.AddRow(3, test::DetectedRow(u"MAC-D", {9, 9, 9, 9}, 80, u"SD", u"1.10", true));
    auto order = [&] {
        std::u16string macs;
        for (int row = 0; row < list.RowCount(); ++row) macs += list.Row(row).mac.back();
        return macs;
    };
    list.SortByColumn(2);
    EXPECT_EQ(order(), u"CABD");
    list.SortByColumn(2);
    EXPECT_EQ(order(), u"BDAC");
}

TEST_F(DetectedCameraListTest, SharedAddressesAreListedPerPair) {
    DetectedCameraList list(&host_, kModels);
    Add(list, u"M1", {192, 168, 0, 100}, 80);
    Add(list, u"M2", {192, 168, 0, 101}, 80);
    Add(list, u"M3", {192, 168, 0, 100}, 80);
    Add(list, u"M4", {192, 168, 0, 100}, 8080);  // ports take no part
    EXPECT_EQ(list.DuplicateAddressLines(),
              u"#192.168.0.100\r\n#192.168.0.100\r\n#192.168.0.100\r\n");
    EXPECT_FALSE(list.CheckDuplicateAddresses(&host_));
    const auto boxes = host_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              u"There is more than one camera with the same IP address as below.\r\n"
              u"#192.168.0.100\r\n#192.168.0.100\r\n#192.168.0.100\r\n"
              u"Please assign different addresses to avoid any conflict.");
    EXPECT_EQ(boxes[0].caption, u"Error");
    EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);

    DetectedCameraList unique(&host_, kModels);
    Add(unique, u"M1", {192, 168, 0, 100});
    Add(unique, u"M2", {192, 168, 0, 101});
    EXPECT_TRUE(unique.CheckDuplicateAddresses(&host_));
    EXPECT_EQ(host_.Boxes().size(), 1u);
}

TEST_F(DetectedCameraListTest, ReadinessAndTargets) {
    DetectedCameraList list(&host_, kModels);
    EXPECT_FALSE(list.IsReadyForUpgrade());  // empty
    Add(list, u"M1", {10, 0, 0, 1});
    Add(list, u"M2", {10, 0, 0, 2});
    list.ClickCheckBox(0);
    list.ClickCheckBox(1);
    EXPECT_FALSE(list.IsReadyForUpgrade());  // nothing checked
    list.ClickCheckBox(0);
    list.SetCredentials(0, u"admin", u"");
    EXPECT_FALSE(list.IsReadyForUpgrade());  // a checked row without a password
    list.SetCredentials(0, u"admin", u"quor");
    EXPECT_TRUE(list.IsReadyForUpgrade());  // the unchecked row does not matter

    // Credentials are kept as typed (at most 16 characters) and sent as UTF-8.
    list.SetCredentials(1, u"a", u"\u00e9");
    EXPECT_EQ(list.GetTarget(1).Credentials().Token(), "YTrDqQ==");
    list.SetCredentials(1, u"0123456789abcdefXYZ", u"p");
    EXPECT_EQ(list.Name(1), u"0123456789abcdef");

    list.AddRow(2, test::DetectedRow(u"M3", {10, 0, 0, 3}, 8080, u"S3", u"1.00", true));
    const CameraTarget dhcp = list.GetTarget(2);
    EXPECT_TRUE(dhcp.isTarget);
    EXPECT_TRUE(dhcp.dhcp);
    EXPECT_EQ(dhcp.Host(), "10.0.0.3:8080");
    EXPECT_EQ(dhcp.version, u"1.00");
    EXPECT_EQ(dhcp.serial, u"S3");
    EXPECT_FALSE(list.GetTarget(1).isTarget);

    // A batch row takes what the batch shows of its camera, and never its login.
    const BatchEntry row = MakeBatchEntry(list.GetTarget(0), 4);
    EXPECT_EQ(row.number, 4);
    EXPECT_EQ(row.address, (Ipv4Octets{10, 0, 0, 1}));
    EXPECT_EQ(row.webPort, 80);
    EXPECT_EQ(row.model, u"ZEB-QK420");
    EXPECT_EQ(row.versionBefore, u"1.10");
    EXPECT_TRUE(row.versionAfter.empty());
    EXPECT_EQ(row.Version(), u"1.10");
    EXPECT_FALSE(row.status.has_value());
    EXPECT_FALSE(row.dhcp);
    const BatchEntry dhcpRow = MakeBatchEntry(dhcp, 0);
    EXPECT_TRUE(dhcpRow.dhcp);
    EXPECT_EQ(dhcpRow.webPort, 8080);
}

// ---- Tests against fake cameras ------------------------------------------------------------

class DetectedCameraTests : public DetectedCameraListTest {
  protected:
    fakecam::FakeCamera& Camera(int n, bool silent = false) {
        fakecam::Settings settings;
        settings.macAddress = "08:00:46:00:00:0" + std::to_string(n);
        settings.serial = "S" + std::to_string(n);
        if (silent) settings.silentPaths = {"*"};
        cameras_.Add("127.0.0." + std::to_string(n + 1), 0, settings);
        return *cameras_.back();
    }
    // Adds camera `n` as a camera entered by hand (no MAC yet).
    static void AddCamera(DetectedCameraList& list, const fakecam::FakeCamera& camera, int n) {
        Add(list, u"", {127, 0, 0, uint8_t(n + 1)}, camera.Port(),
            u"S" + Utf8ToUtf16(std::to_string(n)));
    }
    static int RowOfSerial(const DetectedCameraList& list, const std::u16string& serial) {
        for (int row = 0; row < list.RowCount(); ++row)
            if (list.Row(row).serial == serial) return row;
        return -1;
    }
    static size_t Inquiries(fakecam::FakeCamera& camera) {
        return camera.RequestsTo("/command/inquiry.cgi").size();
    }

    test::FakeFleet cameras_;
};

TEST_F(DetectedCameraTests, TwoTestsAtATimeAndResultsOnTheirOwnCamera) {
    DetectedCameraList list(&host_, kModels);
    Listener listener;
    list.AddListener(&listener);
    for (int n = 1; n <= 5; ++n) AddCamera(list, Camera(n, n <= 2), n);
    list.SelectAll();
    list.ProbeSelected();
    EXPECT_TRUE(host_.TimerActive(WindowTimer::DetectedProbe));
    EXPECT_EQ(list.PendingTests(), 5);

    list.OnTimer(WindowTimer::DetectedProbe);  // starts the first two
    ASSERT_TRUE(cameras_[0]->WaitForRequests("", 1, 5s));
    ASSERT_TRUE(cameras_[1]->WaitForRequests("", 1, 5s));
    for (int i = 0; i < 5; ++i) list.OnTimer(WindowTimer::DetectedProbe);
    EXPECT_EQ(Inquiries(*cameras_[2]) + Inquiries(*cameras_[3]) + Inquiries(*cameras_[4]), 0u);

    // A sort while the tests run: the results still land on their own cameras.
    list.SortByColumn(2);
    list.SortByColumn(2);  // descending: camera 5 first
    EXPECT_EQ(RowOfSerial(list, u"S5"), 0);

    // Camera 2 goes away: its test ends (failed), and the tick that ends it starts the third in
    // its place and no other. (No tick follows until the third has been asked: camera 3 answers
    // at once, and a later tick would rightly start the fourth.)
    cameras_[1]->Stop();
    ASSERT_TRUE(WaitFor([&] {
        list.OnTimer(WindowTimer::DetectedProbe);
        return list.Row(RowOfSerial(list, u"S2")).test == TestState::Failed;
    }));
    ASSERT_TRUE(cameras_[2]->WaitForRequests("", 1, 5s));
    EXPECT_EQ(Inquiries(*cameras_[2]), 1u);
    EXPECT_EQ(Inquiries(*cameras_[3]), 0u);
    EXPECT_EQ(cameras_[2]->RequestsTo("/command/inquiry.cgi")[0].body, "inq=network");

    ASSERT_TRUE(WaitFor([&] {
        list.OnTimer(WindowTimer::DetectedProbe);
        return list.Row(RowOfSerial(list, u"S3")).test == TestState::Answered;
    }));
    const CameraEntry& answered = list.Row(RowOfSerial(list, u"S3"));
    EXPECT_EQ(answered.mac, u"08-00-46-00-00-03");  // filled in, hyphens for colons
    EXPECT_EQ(list.Row(RowOfSerial(list, u"S1")).test, TestState::Untested);  // still silent
    EXPECT_EQ(listener.testsFinished, 0);
}

TEST_F(DetectedCameraTests, ATestPastItsLimitIsCancelledAndFails) {
    Clock::SetScaleForTesting(0.01);
    DetectedCameraList list(&host_, kModels);
    Listener listener;
    list.AddListener(&listener);
    AddCamera(list, Camera(1, true), 1);
    list.SelectFirst();
    list.ProbeSelected();
    // Taken before the tick that starts the test: the list counts its limit from the start of
    // the inquiry, which is later, so the time measured here can only be longer.
    const auto started = Clock::Now();
    list.OnTimer(WindowTimer::DetectedProbe);
    ASSERT_TRUE(cameras_[0]->WaitForRequests("", 1, 5s));
    ASSERT_TRUE(WaitFor(
        [&] {
            list.OnTimer(WindowTimer::DetectedProbe);
            return list.Row(0).test != TestState::Untested;
        },
        20000));
    EXPECT_GE(Clock::NominalMsSince(started), kProbeLimitMs);
    EXPECT_EQ(list.Row(0).test, TestState::Failed);
    EXPECT_TRUE(list.Row(0).mac.empty());
    EXPECT_EQ(list.PendingTests(), 0);
    EXPECT_EQ(listener.testsFinished, 1);
    EXPECT_FALSE(host_.TimerActive(WindowTimer::DetectedProbe));
}

TEST_F(DetectedCameraTests, TestsEndWithTheListWithoutWaitingForCameras) {
    auto list = std::make_unique<DetectedCameraList>(&host_, kModels);
    AddCamera(*list, Camera(1, true), 1);
    AddCamera(*list, Camera(2, true), 2);
    list->SelectAll();
    list->ProbeSelected();
    list->OnTimer(WindowTimer::DetectedProbe);
    ASSERT_TRUE(cameras_[0]->WaitForRequests("", 1, 5s));

    // Emptying the list cancels its tests; a late tick finds nothing to report.
    list->DeleteAllRows();
    EXPECT_EQ(list->PendingTests(), 0);
    EXPECT_FALSE(host_.TimerActive(WindowTimer::DetectedProbe));

    // The first round may have reached the second camera before it was cancelled: count from
    // what it has seen so far.
    const size_t earlier = Inquiries(*cameras_[1]);
    AddCamera(*list, *cameras_[1], 2);
    list->SelectAll();
    list->ProbeSelected();
    list->OnTimer(WindowTimer::DetectedProbe);
    ASSERT_TRUE(WaitFor([&] { return Inquiries(*cameras_[1]) > earlier; }));
    const auto before = std::chrono::steady_clock::now();
    list.reset();  // a silent camera holds nothing up
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_FALSE(host_.TimerActive(WindowTimer::DetectedProbe));
}

}  // namespace
