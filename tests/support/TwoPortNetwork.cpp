#include "TwoPortNetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "platform/HostInterfaces.h"

namespace quor::test {
namespace {

// Runs a shell command in the calling thread's network; true when it succeeded.
bool Shell(const std::string& command) {
    // The child shell inherits the calling thread's network namespace, which decides where each
    // command acts. stderr is hidden, and a shell that could not start or was killed by a signal
    // counts as failure.
    const int status = std::system((command + " 2>/dev/null").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads errno, so it must directly follow the failing call.
std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

TwoPortNetwork::TwoPortNetwork() {
    const char* isolated = std::getenv("NETNS_RUN");
    if (isolated == nullptr || std::string(isolated) != "1") {
        failure_ = "a network of the test's own is made only inside netns-run";
        return;
    }
    if (!Build() && failure_.empty()) failure_ = "the two-port network could not be built";
}

bool TwoPortNetwork::Build() {
    auto fail = [this](std::string why) {
        failure_ = std::move(why);
        return false;
    };
    // unshare moves only the calling thread, so a handle to its present namespace is kept for the
    // destructor's setns.
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0) return fail(Reason("open /proc/thread-self/ns/net"));
    if (::unshare(CLONE_NEWNET) != 0) return fail(Reason("unshare(CLONE_NEWNET)"));
    moved_ = true;
    if (!Shell("ip link set lo up && ip link add office0 type veth peer name office1 && "
               "ip addr add 10.61.0.1/24 dev office0 && ip link set office0 up && "
               "ip link set office1 up && ip route add default dev office0"))
        return fail("the office port could not be set up (ip link, ip addr, ip route)");

    camera_ = std::thread(&TwoPortNetwork::CameraNetworkThread, this);
    int tid;
    {
        std::unique_lock lock(mutex_);
        // The helper sets cameraTid_ to its thread id or to -1, so this wait ends either way; on
        // -1 the helper has already written failure_.
        changed_.wait(lock, [&] { return cameraTid_ != 0; });
        tid = cameraTid_;
    }
    if (tid < 0) return false;
    // The link is made here and its far end placed in the camera network (named by the thread
    // that lives there).
    if (!Shell("ip link add cams0 type veth peer name cams1 netns " + std::to_string(tid) +
               " && ip addr add 10.62.0.1/24 dev cams0 && ip link set cams0 up"))
        return fail("the camera port could not be set up");
    bool far = false;
    InCameraNetwork([&] {
        far = Shell(
            "ip link set lo up && ip addr add 10.62.0.2/24 dev cams1 && "
            "ip link set cams1 up");
    });
    if (!far) return fail("the camera network's end could not be set up");

    // A port counts once the system reports it running, which may come a moment after it was
    // brought up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::set<std::string> ready;
        for (const HostInterface& i : BroadcastInterfaces(ListHostInterfaces()))
            ready.insert(i.name);
        if (ready.count(kOfficePort) && ready.count(kCameraPort)) return true;
        if (std::chrono::steady_clock::now() > deadline)
            return fail("the two ports did not come up within 10 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TwoPortNetwork::CameraNetworkThread() {
    // Through /proc, the thread id names this thread's namespace to the netns argument of ip.
    const int tid = ::unshare(CLONE_NEWNET) == 0 ? static_cast<int>(::gettid()) : -1;
    std::unique_lock lock(mutex_);
    if (tid < 0) failure_ = Reason("unshare(CLONE_NEWNET) for the camera network");
    cameraTid_ = tid;
    changed_.notify_all();
    if (tid < 0) return;
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || task_; });
        if (stop_) return;
        std::function<void()> task = std::move(task_);
        task_ = nullptr;
        lock.unlock();
        task();
        lock.lock();
        taskDone_ = true;
        changed_.notify_all();
    }
}

void TwoPortNetwork::InCameraNetwork(const std::function<void()>& fn) {
    std::unique_lock lock(mutex_);
    // fn is not run when the helper never got its own namespace, so Build then finds far still
    // false.
    if (cameraTid_ <= 0) return;
    taskDone_ = false;
    task_ = fn;
    changed_.notify_all();
    changed_.wait(lock, [&] { return taskDone_; });
}

// The helper is stopped before setns, which acts only on the calling thread.
TwoPortNetwork::~TwoPortNetwork() {
    if (camera_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        camera_.join();
    }
    // Back to the network the thread came from; the test's own goes once nothing holds it.
    if (moved_) ::setns(home_, CLONE_NEWNET);
    if (home_ >= 0) ::close(home_);
}

}  // namespace quor::test
