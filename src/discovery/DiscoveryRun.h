#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/DiscoveryClient.h"
#include "discovery/DiscoveryState.h"
#include "platform/WindowHost.h"

namespace quor {

// The discovery that a program makes once per start: the enquiry at once, again on the first
// tick 5 s later, and the receiver asked to stop on the second tick, 10 s after the start. The
// run owns the client and the table it fills; it works through a window host (the wizard's, or
// a timer loop without a window): it sets its timer there, and the owner passes it every timer
// tick of the host.
//
// A failure that ends discovery for good (see DiscoveryClient) may happen on the receiver's
// thread; the run posts it to the host, and so hands it to the failure handler on the host's
// thread, where the owner tells it and ends the program.
//
// Threads: every call on the host's thread, except State(), whose table and flags are shared
// with the receiver as DiscoveryState describes.
class DiscoveryRun {
  public:
    static constexpr int64_t kPeriodMs = 5000;
    using FailureHandler = std::function<void(const DiscoveryFailure&)>;

    // `host` runs the run's timer and its posted failures and must outlive the run. The
    // enquiry goes to `destinationHost`:`port` (dotted IPv4; tests aim it at a loopback port).
    explicit DiscoveryRun(WindowHost& host, std::string destinationHost = "255.255.255.255",
                          uint16_t port = kDiscoveryPort);
    // Stops the run as Stop() does.
    ~DiscoveryRun();
    DiscoveryRun(const DiscoveryRun&) = delete;
    DiscoveryRun& operator=(const DiscoveryRun&) = delete;

    // Where the client prints its failure lines (see DiscoveryClient::SetConsole). Set before
    // Start.
    void SetConsole(std::FILE* console) { console_ = console; }
    // The one interface the enquiry goes out on; empty (the default) means every interface
    // that can broadcast (see DiscoveryClient::SendDatagram). Set before Start.
    void SetInterface(std::string name) { interfaceName_ = std::move(name); }
    // Told of each failure that ends discovery, on the host's thread. Set before Start.
    void SetFailureHandler(FailureHandler handler) { failureHandler_ = std::move(handler); }

    // Records replies from `acceptedModels` from now on: starts the receiver, sends the first
    // enquiry and sets the run's timer. Once per run; later calls do nothing.
    void Start(std::vector<std::string> acceptedModels);
    // The owner's timer handler passes every tick here first. True when the tick was the run's
    // own: the first sends the enquiry again, the second stops the timer and asks the receiver
    // to end (without waiting for it).
    bool OnTimer(WindowTimer id);
    // Stops the timer, asks the receiver to end and waits for it (one 5 ms receive time-out),
    // and closes the client. Safe to call twice, and before Start.
    void Stop();

    // The detected cameras and the receiver's flags (filled only once started).
    DiscoveryState& State() { return state_; }
    const DiscoveryState& State() const { return state_; }
    // True while the receiver runs.
    bool Running() const { return state_.IsReceiverRunning(); }
    // The run's timer on its host.
    static constexpr WindowTimer kTimer = WindowTimer::Discovery;

  private:
    // Runs on the host's thread for each failure the receiver posted.
    void TellFailure();

    WindowHost& host_;
    const std::string destinationHost_;
    const uint16_t port_;
    FailureHandler failureHandler_;
    std::FILE* console_ = stdout;
    std::string interfaceName_;

    DiscoveryState state_;
    std::unique_ptr<DiscoveryClient> client_;
    bool timerSet_ = false;
    bool started_ = false;
    int enquiryRepeat_ = 0;

    std::mutex failureMutex_;  // the receiver adds failures, the host's thread takes them
    std::deque<DiscoveryFailure> failures_;
};

}  // namespace quor
