#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quor::test {

// A network of the test's own, as on an installer's laptop with two ports. The office port
// "office0" (10.61.0.1/24) holds the default route, as the office network usually does; the
// camera port "cams0" (10.62.0.1/24) is a veth link into a second namespace, the camera
// network, whose end "cams1" is 10.62.0.2/24. Nothing else is there but loopback.
//
// The calling thread moves into the new network for the guard's life, and so does everything it
// starts meanwhile (threads, sockets, child processes); the destructor moves it back. Other
// tests that run at the same time see none of it. Only inside netns-run, where the test is root
// of its own namespace; Failure() says why the network could not be built otherwise.
class TwoPortNetwork {
  public:
    static constexpr const char* kOfficePort = "office0";
    static constexpr const char* kCameraPort = "cams0";
    // The camera network's own address.
    static constexpr const char* kCameraSide = "10.62.0.2";

    TwoPortNetwork();
    ~TwoPortNetwork();
    TwoPortNetwork(const TwoPortNetwork&) = delete;
    TwoPortNetwork& operator=(const TwoPortNetwork&) = delete;

    // Empty when the network is up; otherwise what could not be done (the test skips).
    const std::string& Failure() const { return failure_; }

    // Runs `fn` on a thread that lives in the camera network, and waits for it: the sockets it
    // opens (a camera's responder) belong to that network.
    void InCameraNetwork(const std::function<void()>& fn);

  private:
    bool Build();
    void CameraNetworkThread();

    std::string failure_;
    int home_ = -1;  // the calling thread's network before the guard
    bool moved_ = false;

    std::thread camera_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int cameraTid_ = 0;  // 0 until the camera network is made, -1 when it could not be
    std::function<void()> task_;
    bool taskDone_ = false;
    bool stop_ = false;
};

}  // namespace quor::test
