// Uploads the 9,216,000-byte firmware image to a loopback fake camera through StreamedUpload,
// side by side with the curl command-line tool sending the same body with the same header lines
// to the same camera, several runs each, and prints the median time ratio and the peak memory
// that our upload adds to this process.
//
// The camera runs in a child process, so this process's memory is the uploader's alone. Run it
// inside the private network namespace: scripts/netns build/tools/bench/upload-bench [runs]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fakecam/FakeCamera.h"
#include "platform/HttpTransport.h"

namespace {

constexpr size_t kImageSize = 9'216'000;
constexpr size_t kPiece = 1460;  // the camera client's write size
const char* const kHost = "127.0.0.1";
const char* const kCredentials = "YWRtaW46cXVvcg==";

using Seconds = std::chrono::duration<double>;

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
    }
    return -1;
}

// Resets the kernel's peak-RSS mark of this process (VmHWM); false when not supported.
bool ResetPeakRss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

struct Body {
    std::string boundary, head, tail;
    std::vector<char> image;
    uint64_t Total() const { return head.size() + image.size() + tail.size(); }
    std::vector<std::string> Lines() const {
        return {"Content-Type: multipart/form-data; boundary=" + boundary,
                "Accept-Encoding: gzip, deflate",
                "Connection: Keep-Alive",
                "Proxy-Connection: Keep-Alive",
                "Cache-Control: no-cache",
                "Content-Length: " + std::to_string(Total()),
                std::string("Authorization: Basic ") + kCredentials};
    }
};

Body MakeBody() {
    Body b;
    b.boundary = "---------------------------7d" + std::to_string(std::time(nullptr));
    b.head = "\r\n" + b.boundary +
             "\r\nContent-Disposition: form-data; name=\"setting_file\"; "
             "filename=\"upgrade.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    b.tail = "\r\n" + b.boundary + "--\r\n\r\n";
    b.image.resize(kImageSize);
    uint32_t x = 2024;
    for (char& c : b.image) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return b;
}

// Our upload, as the camera client does it: head, 1,460-byte pieces, tail, answer, reply.
double OurUpload(const std::string& address, const Body& b) {
    auto start = std::chrono::steady_clock::now();
    quor::StreamedUpload up;
    if (up.Open(address, "/command/versionup.cgi", 60000) != 0) return -1;
    for (const std::string& line : b.Lines()) up.AddHeaderLine(line + "\r\n");
    if (up.Send(b.Total()) != 0) return -1;
    if (up.Write(b.head.data(), b.head.size()) < 0) return -1;
    for (size_t pos = 0; pos < b.image.size(); pos += kPiece) {
        size_t n = std::min(kPiece, b.image.size() - pos);
        if (up.Write(b.image.data() + pos, n) != static_cast<long>(n)) return -1;
    }
    if (up.Write(b.tail.data(), b.tail.size()) < 0) return -1;
    if (up.EndRequest() != quor::TransferOutcome::Ok) return -1;
    char piece[24];
    long n;
    while ((n = up.ReadReply(piece, sizeof piece)) > 0) {
    }
    up.Close();
    if (n != 0) return -1;
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

// The same body from a file through the curl tool; its own transfer time (not its start-up).
double CurlUpload(const std::string& address, const Body& b, const std::string& file) {
    std::string cmd =
        "curl -s -o /dev/null -w '%{time_total}' --noproxy '*' -A 'ZEB Upgrade Tool'"
        " -H 'Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
        "application/x-shockwave-flash, application/vnd.ms-excel, "
        "application/vnd.ms-powerpoint, application/msword, */*'";
    for (const std::string& line : b.Lines()) cmd += " -H '" + line + "'";
    cmd += " -H 'Expect:' --data-binary @" + file + " http://" + address + "/command/versionup.cgi";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char out[64] = {};
    size_t got = std::fread(out, 1, sizeof out - 1, p);
    int rc = ::pclose(p);
    if (rc != 0 || got == 0) return -1;
    return std::atof(out);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    Body body = MakeBody();

    // The camera in a child process; its port comes back through a pipe.
    int portPipe[2];
    if (::pipe(portPipe) != 0) return 1;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(portPipe[0]);
        quor::fakecam::Settings s;
        s.progressSteps = 3;
        s.progressStepMs = 0;
        s.upgradeAwayMs = 0;  // stays reachable for the next run
        quor::fakecam::FakeCamera camera(kHost, 0, s);
        int port = camera.Start() ? camera.Port() : -1;
        (void)!::write(portPipe[1], &port, sizeof port);
        ::close(portPipe[1]);
        ::pause();  // until the parent ends it
        return 0;
    }
    ::close(portPipe[1]);
    int port = -1;
    if (::read(portPipe[0], &port, sizeof port) != sizeof port || port <= 0) {
        std::fprintf(stderr, "the fake camera could not start (run inside scripts/netns)\n");
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        return 1;
    }
    std::string address = std::string(kHost) + ":" + std::to_string(port);

    std::string file = "/tmp/upload-bench-" + std::to_string(::getpid()) + ".bin";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(body.head.data(), static_cast<std::streamsize>(body.head.size()));
        out.write(body.image.data(), static_cast<std::streamsize>(body.image.size()));
        out.write(body.tail.data(), static_cast<std::streamsize>(body.tail.size()));
    }

    // Warm-up of both paths (connection set-up, page cache of the file, libcurl's first use).
    OurUpload(address, body);
    CurlUpload(address, body, file);

    long baselineKb = StatusKb("VmRSS:");
    bool hwmReset = ResetPeakRss();
    std::atomic<bool> sampling{true};
    std::atomic<long> sampledPeakKb{baselineKb};
    std::thread sampler([&] {
        while (sampling) {
            long rss = StatusKb("VmRSS:");
            if (rss > sampledPeakKb) sampledPeakKb = rss;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::vector<double> ours, theirs;
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
        double a = OurUpload(address, body);
        double c = CurlUpload(address, body, file);
        if (a < 0 || c < 0) {
            std::fprintf(stderr, "run %d failed (ours %.3f, curl %.3f)\n", i + 1, a, c);
            failed = true;
            break;
        }
        ours.push_back(a);
        theirs.push_back(c);
        std::printf("run %d: ours %.1f ms, curl %.1f ms\n", i + 1, a * 1000, c * 1000);
    }
    sampling = false;
    sampler.join();
    long peakKb = sampledPeakKb;
    long hwmKb = hwmReset ? StatusKb("VmHWM:") : -1;
    if (hwmKb > peakKb) peakKb = hwmKb;

    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    std::remove(file.c_str());
    if (failed || ours.empty()) return 1;

    double ratio = Median(ours) / Median(theirs);
    double aboveMb = static_cast<double>(std::max(0L, peakKb - baselineKb)) / 1024.0;
    std::printf("median: ours %.1f ms, curl %.1f ms (%d runs)\n", Median(ours) * 1000,
                Median(theirs) * 1000, runs);
    std::printf("upload ratio ours/curl: %.2f, peak RSS above baseline: %.1f MB\n", ratio, aboveMb);
    return 0;
}
