/*
 * A fake HTTP camera serves TCP requests so that tests can script replies, absences and upgrades.
 * Start binds the listener and starts an accept thread. That thread runs due scheduled actions,
 * opens or closes the listener to match the away and refusing state, and gives each accepted
 * socket its own thread. Serve reads and hashes the request, records it, then Answer picks a reply
 * from a snapshot of the settings. Settings, away and listening state, scheduled actions, events,
 * requests and the current version all live under mutex_; changed_ wakes waiters and a byte on the
 * wake pipe wakes the accept loop.
 */
#include "fakecam/FakeCamera.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quor::fakecam {

namespace {

// Serve drops a connection once more than this many bytes have arrived with no blank line ending
// the head.
constexpr size_t kMaxHead = 64 * 1024;
// Paths that Answer sends to their handlers; any other path gets 404 unless a raw reply or a rule
// set matches first.
const char* const kInquiryPath = "/command/inquiry.cgi";
const char* const kRebootPath = "/command/main.cgi";
const char* const kVersionUpPath = "/command/versionup.cgi";
const char* const kRestorePath = "/command/all-configuration.cgi";
const char* const kRestorePresetPath = "/command/all-configuration-preset.cgi";

// Each char is cast to unsigned char first, because std::tolower is undefined for negative values
// other than EOF.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips spaces and tabs at both ends; an empty or all-blank string gives "". For example, "  a
// b\t" gives "a b".
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Loops until every byte is out, moving past partial sends and retrying EINTR. MSG_NOSIGNAL turns
// a write to a closed peer into a false return instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

// Reason phrases for the statuses built here; any other status gets the generic word "Status".
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Builds a whole HTTP/1.1 response with Content-Length taken from the body and Connection: close.
// extraHeaders must carry its own CRLF endings, and an empty contentType leaves out that header.
// For example, status 404 with body "ab" gives a "404 Not Found" status line and "Content-Length:
// 2".
std::string Response(int status, const std::string& contentType, const std::string& body,
                     const std::string& extraHeaders = "") {
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    r += "Server: ZEB-QK420\r\n";
    r += extraHeaders;
    if (!contentType.empty()) r += "Content-Type: " + contentType + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    r += "Connection: close\r\n\r\n";
    r += body;
    return r;
}

// A "*" entry in the set matches every path.
bool Matches(const std::set<std::string>& paths, const std::string& path) {
    return paths.count("*") > 0 || paths.count(path) > 0;
}

// Incremental SHA-256 of a received body.
class Sha256 {
  public:
    // Wraps one EVP digest context, which is freed once in the destructor; copying is deleted so
    // that no second owner could free it again.
    Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Add(const char* data, size_t size) { EVP_DigestUpdate(ctx_, data, size); }
    // Finalises the context, so it is called once per object. Each digest byte becomes two
    // lowercase hex digits, high nibble first; byte 0xA5 gives "a5".
    std::string HexDigest() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx_, digest, &length);
        static const char* hex = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < length; ++i) {
            out += hex[digest[i] >> 4];
            out += hex[digest[i] & 15];
        }
        return out;
    }

  private:
    EVP_MD_CTX* ctx_;
};

}  // namespace

// One-shot digest of a buffer, in the same hex form as bodySha256.
std::string Sha256Hex(const void* data, size_t size) {
    Sha256 sha;
    sha.Add(static_cast<const char*>(data), size);
    return sha.HexDigest();
}

// Header names match without regard to case. The first matching line wins, lines with no colon are
// skipped, and the value comes back trimmed. An absent header gives nullopt.
std::optional<std::string> RecordedRequest::Header(const std::string& name) const {
    std::string wanted = Lower(name);
    for (const std::string& line : headerLines) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (Lower(Trim(line.substr(0, colon))) == wanted) return Trim(line.substr(colon + 1));
    }
    return std::nullopt;
}

// done is set by the serving thread after Serve returns, so the accept loop can reap finished
// connections without blocking on a join.
struct FakeCamera::Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
};

// The reported version starts at softVersion. Upgrades change it later, and so does an Update that
// changes softVersion.
FakeCamera::FakeCamera(std::string host, int port, Settings settings)
    : host_(std::move(host)), port_(port), settings_(std::move(settings)) {
    currentVersion_ = settings_.softVersion;
}

FakeCamera::~FakeCamera() { Stop(); }

std::string FakeCamera::Address() const {
    return port_ == 80 ? host_ : host_ + ":" + std::to_string(port_);
}

// Opens an IPv4 TCP listener on host_:port_. On any failure it sets error_, closes the socket and
// returns false, leaving listenFd_ unchanged.
bool FakeCamera::OpenListener() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // SO_REUSEADDR lets the listener bind the same port again right after CloseListener, which
    // each absence does.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    if (::inet_pton(AF_INET, host_.c_str(), &addr.sin_addr) != 1) {
        error_ = "bad address " + host_;
        ::close(fd);
        return false;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        error_ = "bind " + host_ + ":" + std::to_string(port_) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // With port 0 the kernel picks the port. port_ records the one it picked, so later reopenings
    // after an absence bind the same port.
    if (port_ == 0) {
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    listenFd_ = fd;
    return true;
}

// Does nothing when the listener is already closed.
void FakeCamera::CloseListener() {
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

// Calling Start twice returns true without a second thread.
bool FakeCamera::Start() {
    if (started_) return true;
    // The non-blocking pipe lets the accept loop's drain loop stop once the pipe is empty, and a
    // writer never blocks on a full pipe.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error_ = "pipe failed";
        return false;
    }
    bool refusing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refusing = settings_.refusing;
    }
    // Bind once even when refusing, so that the port is known; closed again at once below.
    if (!OpenListener()) {
        ::close(wakePipe_[0]);
        ::close(wakePipe_[1]);
        wakePipe_[0] = wakePipe_[1] = -1;
        return false;
    }
    // The port is already fixed by the bind above, so a refusing camera still has a known address.
    if (refusing) CloseListener();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // listening_ is published under mutex_ because Update, GoAway and IsAway read it under
        // that lock.
        listening_ = listenFd_ >= 0;
    }
    stopping_ = false;
    started_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// The order matters. The flag and notify free threads waiting on changed_, the wake byte ends the
// accept loop's poll, and joining that loop stops new connections. Only then are live sockets shut
// down and every thread joined. The pipe closes last, after every thread that writes to it has
// ended.
void FakeCamera::Stop() {
    if (!started_) return;
    stopping_ = true;
    {
        // Taking the lock orders the flag with waiters that check it under the lock.
        std::lock_guard<std::mutex> lock(mutex_);
    }
    changed_.notify_all();
    char b = 1;
    (void)!::write(wakePipe_[1], &b, 1);
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        // shutdown, not close, makes a recv blocked in Serve return while the descriptor stays
        // valid until its thread is joined.
        for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
    }
    ReapFinished(true);
    CloseListener();
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
    started_ = false;
}

// With all false only connections marked done are taken; with all true every connection is taken.
// partition keeps the running ones at the front.
void FakeCamera::ReapFinished(bool all) {
    std::vector<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        auto it = std::partition(
            connections_.begin(), connections_.end(),
            [all](const std::unique_ptr<Connection>& c) { return !(all || c->done.load()); });
        for (auto j = it; j != connections_.end(); ++j) finished.push_back(std::move(*j));
        connections_.erase(it, connections_.end());
    }
    // Joins and closes after the list lock is released, so the lock is not held while waiting on a
    // thread.
    for (auto& c : finished) {
        if (c->thread.joinable()) c->thread.join();
        ::close(c->fd);
    }
}

// Runs on the accept thread. It runs every due action, then opens or closes the listener to match
// the new state, then publishes listening_ and notifies waiters.
void FakeCamera::UpdateAwayState() {
    bool listen;
    bool ran = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Due actions run under the lock; they may schedule further ones.
        for (;;) {
            auto now = Clock::Now();
            auto due = std::find_if(scheduled_.begin(), scheduled_.end(),
                                    [now](const Scheduled& x) { return x.at <= now; });
            if (due == scheduled_.end()) break;
            // The action is moved out and erased before it runs, because it may call
            // ScheduleLocked and grow scheduled_; the clock is then read again and the search
            // starts over.
            auto action = std::move(due->action);
            scheduled_.erase(due);
            action();
            ran = true;
        }
        // The camera should listen only when it is neither away nor refusing.
        listen = !away_ && !settings_.refusing;
    }
    if (ran) changed_.notify_all();
    if (listen && listenFd_ < 0) {
        // If this fails, listenFd_ stays -1 and the next loop pass tries again.
        OpenListener();
    } else if (!listen && listenFd_ >= 0) {
        CloseListener();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listening_ = listenFd_ >= 0;
    }
    changed_.notify_all();
}

// The caller holds mutex_. The action later runs on the accept thread with mutex_ held, so it must
// not lock mutex_ itself; the upgrade actions change currentVersion_ and extraCredentials_ on that
// basis.
void FakeCamera::ScheduleLocked(int64_t nominalMs, std::function<void()> action) {
    scheduled_.push_back(Scheduled{Clock::Now() + Clock::Real(nominalMs), std::move(action)});
    // The accept loop sleeps until the next action is due: it looks again at the new one.
    if (wakePipe_[1] >= 0) {
        char b = 1;
        (void)!::write(wakePipe_[1], &b, 1);
    }
}

void FakeCamera::AcceptLoop() {
    while (!stopping_) {
        UpdateAwayState();
        ReapFinished(false);
        // Asleep until a connection, a wake-up or the next scheduled action; at most 200 ms, so
        // that finished connections are reaped. A thousand idle cameras in one process stay
        // cheap.
        int timeoutMs = 200;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto now = Clock::Now();
            for (const Scheduled& x : scheduled_) {
                // The timeout is the time to the nearest action, rounded up and capped at 200 ms.
                // An action due in 45.2 ms gives 46 ms, and an overdue one gives 0 so poll returns
                // at once.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(x.at - now).count();
                timeoutMs = static_cast<int>(std::clamp<int64_t>(left, 0, timeoutMs));
            }
        }
        // When the listener is closed only the pipe is passed to poll, so the -1 entry is never
        // polled.
        pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        int n = ::poll(fds, listenFd_ >= 0 ? 2 : 1, timeoutMs);
        // A timeout or an error goes back round so that due actions run and the stop flag is
        // checked.
        if (n <= 0 || stopping_) continue;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Several wake-ups may have piled up; all of them are drained so that the next poll
            // sleeps.
            while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        if (listenFd_ >= 0 && (fds[1].revents & POLLIN)) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // This counts every accepted socket, including ones whose request never completes.
                ++events_.connections;
            }
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            // raw stays valid because ReapFinished joins a connection's thread before its
            // unique_ptr is destroyed.
            Connection* raw = c.get();
            // The list lock is held through the thread assignment, so ReapFinished never reads
            // c->thread while it is being set.
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            connections_.push_back(std::move(c));
            raw->thread = std::thread([this, raw] {
                Serve(raw);
                raw->done = true;
            });
        }
    }
}

void FakeCamera::Serve(Connection* c) {
    RecordedRequest request;
    std::string buffer;
    char chunk[64 * 1024];
    size_t headEnd = std::string::npos;
    // The loop reads until CRLFCRLF. If the peer closes first, Serve returns with nothing
    // recorded.
    while (headEnd == std::string::npos) {
        ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        buffer.append(chunk, static_cast<size_t>(n));
        headEnd = buffer.find("\r\n\r\n");
        if (headEnd == std::string::npos && buffer.size() > kMaxHead) return;
    }
    request.receivedAt = Clock::Now();
    // The head keeps its blank line. rest holds the body bytes that came with it.
    request.head = buffer.substr(0, headEnd + 4);
    std::string rest = buffer.substr(headEnd + 4);

    // Request line and header lines.
    size_t lineEnd = request.head.find("\r\n");
    std::string requestLine = request.head.substr(0, lineEnd);
    size_t sp1 = requestLine.find(' ');
    size_t sp2 = requestLine.rfind(' ');
    // The request line needs two separate spaces. "GET /x HTTP/1.1" gives method GET, path /x and
    // version HTTP/1.1, and rfind keeps inner spaces in the path.
    if (sp1 == std::string::npos || sp2 == sp1) return;
    request.method = requestLine.substr(0, sp1);
    request.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    request.version = requestLine.substr(sp2 + 1);
    for (size_t pos = lineEnd + 2; pos < headEnd;) {
        size_t e = request.head.find("\r\n", pos);
        request.headerLines.push_back(request.head.substr(pos, e - pos));
        pos = e + 2;
    }

    // A missing Content-Length, or one that does not parse, means an empty body.
    uint64_t length = 0;
    if (auto cl = request.Header("Content-Length"))
        length = std::strtoull(cl->c_str(), nullptr, 10);
    // The interim 100 Continue is sent before the body is read, for clients that wait for it
    // before sending.
    if (auto ex = request.Header("Expect"); ex && Lower(*ex) == "100-continue") {
        SendAll(c->fd, "HTTP/1.1 100 Continue\r\n\r\n");
    }

    // Body: hashed as it arrives; kept whole when small, and its first and last bytes always.
    Sha256 sha;
    // Bytes past Content-Length are ignored. With length 10 and 8 bytes taken, a 5-byte chunk adds
    // only 2.
    auto take = [&](const char* data, size_t size) {
        size = static_cast<size_t>(std::min<uint64_t>(size, length - request.bodySize));
        if (size == 0) return;
        sha.Add(data, size);
        // The whole body is kept only while the total fits in kKeepWholeBody; a longer body is
        // cleared below.
        if (request.bodySize + size <= kKeepWholeBody) request.body.append(data, size);
        if (request.bodyHead.size() < kKeepEdgeBytes) {
            request.bodyHead.append(data, std::min(size, kKeepEdgeBytes - request.bodyHead.size()));
        }
        request.bodyTail.append(data, size);
        // The tail may grow to twice kKeepEdgeBytes before it is cut to the last kKeepEdgeBytes,
        // so it is not erased on every chunk.
        if (request.bodyTail.size() > 2 * kKeepEdgeBytes) {
            request.bodyTail.erase(0, request.bodyTail.size() - kKeepEdgeBytes);
        }
        request.bodySize += size;
    };
    take(rest.data(), rest.size());
    // Upload reads can be held, and paused after each chunk, which slows how fast the client can
    // send.
    const bool firmware = request.path == "/command/versionup.cgi";
    while (request.bodySize < length) {
        // WaitWhileUploadHeld returns false only when the camera is stopping.
        if (firmware && !WaitWhileUploadHeld()) break;
        ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        take(chunk, static_cast<size_t>(n));
        if (firmware) {
            const int64_t pause = GetSettings().uploadReadPauseMs;
            if (pause > 0 && !PauseNominal(pause)) break;
        }
    }
    // The body is incomplete when the peer closed early or a hold or pause ended with the stop.
    // Such requests are still recorded.
    request.bodyComplete = request.bodySize == length;
    if (request.bodyTail.size() > kKeepEdgeBytes) {
        request.bodyTail.erase(0, request.bodyTail.size() - kKeepEdgeBytes);
    }
    if (request.bodySize > kKeepWholeBody) request.body.clear();
    request.bodySha256 = sha.HexDigest();
    request.completedAt = Clock::Now();
    Record(request);
    // An incomplete request gets no answer; its socket is closed when the connection is reaped.
    if (!request.bodyComplete || stopping_) return;

    // One copy of the settings serves the whole answer, even if Update runs meanwhile.
    Settings s = GetSettings();
    Answer(c, request, s);
}

// Order of precedence: raw reply by path, raw inquiry reply by exact body, silence, forced 401,
// credential check, then dispatch by method and path. Raw replies and silence skip the credential
// check.
void FakeCamera::Answer(Connection* c, RecordedRequest& request, const Settings& s) {
    const std::string& path = request.path;
    if (auto raw = s.rawReplies.find(path); raw != s.rawReplies.end()) {
        SendAll(c->fd, raw->second);
        return;
    }
    if (path == kInquiryPath) {
        if (auto raw = s.rawInquiryReplies.find(request.body); raw != s.rawInquiryReplies.end()) {
            SendAll(c->fd, raw->second);
            return;
        }
    }
    if (Matches(s.silentPaths, path)) {
        WaitWhileSilent(c);
        return;
    }
    if (Matches(s.unauthorizedPaths, path)) {
        SendAll(c->fd, Response(s.unauthorizedStatus, "text/html", "<HTML>401 Unauthorized</HTML>",
                                "WWW-Authenticate: Basic realm=\"" + s.modelName + "\"\r\n"));
        return;
    }
    // given is the text after "Basic ", compared as it stands without decoding. With no such
    // header it is "" and passes only if "" is listed.
    if (!s.acceptedCredentials.empty()) {
        std::string given;
        if (auto auth = request.Header("Authorization"); auth && auth->rfind("Basic ", 0) == 0) {
            given = Trim(auth->substr(6));
        }
        bool ok = std::find(s.acceptedCredentials.begin(), s.acceptedCredentials.end(), given) !=
                  s.acceptedCredentials.end();
        if (!ok) {
            std::lock_guard<std::mutex> lock(mutex_);
            ok = std::find(extraCredentials_.begin(), extraCredentials_.end(), given) !=
                 extraCredentials_.end();
        }
        // Listed inquiry bodies, trimmed, pass without credentials.
        ok = ok || (path == kInquiryPath && s.openInquiries.count(Trim(request.body)) > 0);
        if (!ok) {
            SendAll(c->fd, Response(401, "text/html", "<HTML>401 Unauthorized</HTML>",
                                    "WWW-Authenticate: Basic realm=\"" + s.modelName + "\"\r\n"));
            return;
        }
    }
    if (request.method == "POST" && path == kInquiryPath) {
        // The delay is keyed on the trimmed body; if the pause ends because the camera is
        // stopping, no answer is sent.
        if (auto delay = s.inquiryDelays.find(Trim(request.body)); delay != s.inquiryDelays.end())
            if (!PauseNominal(delay->second)) return;
        AnswerInquiry(c, request, s);
    } else if (request.method == "POST" && path == kRebootPath) {
        // A body without System=reboot still gets 200 OK, but the camera stays.
        bool reboot = request.body.find("System=reboot") != std::string::npos;
        if (reboot) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++events_.reboots;
            }
            // Gone before the client has read the answer, so that its next request is refused.
            GoAway(s.rebootAwayMs, nullptr);
        }
        SendAll(c->fd, Response(200, "text/plain", "OK"));
    } else if (request.method == "POST" && path == kVersionUpPath) {
        AnswerVersionUp(c, request, s);
    } else if (request.method == "POST" && (path == kRestorePath || path == kRestorePresetPath)) {
        AnswerRestore(c, request, s);
    } else if (request.method == "GET" && path == s.configPath) {
        AnswerConfig(c, s);
    } else {
        SendAll(c->fd, Response(404, "text/html", "<HTML>404 Not Found</HTML>"));
    }
}

// An override keyed on the exact body comes first. An unknown inquiry gets 200 with an empty body.
// The version shown is the current one, so it reflects upgrades.
void FakeCamera::AnswerInquiry(Connection* c, const RecordedRequest& request, const Settings& s) {
    std::string version = CurrentVersion();
    std::string body;
    if (auto o = s.inquiryOverrides.find(request.body); o != s.inquiryOverrides.end()) {
        body = o->second;
    } else if (request.body == "inq=system") {
        body = "ModelName=" + s.modelName + "&SoftVersion=" + version + "&Serial=" + s.serial +
               "&DocType=" + s.docType + "&PanTiltFunc=" + (s.panTilt ? "1" : "0");
    } else if (request.body == "inq=user") {
        std::string value;
        // Each '=' in the value is sent as %3D; "a=b" becomes "a%3Db".
        for (char ch : s.administrator)
            value += ch == '=' ? std::string("%3D") : std::string(1, ch);
        body = "Administrator=" + value;
    } else if (request.body == "inq=network") {
        body = "MacAddress=" + s.macAddress;
    }
    SendAll(c->fd, Response(200, "text/plain", body));
}

// The upgrade is counted and announced before any progress is sent. With progressSteps 2 the
// stream holds "(0) Total steps: 2", then "(1)" and "(2) Writing flash memory", each after a
// pause, then the closing boundary. dropAfterUploadBody sends no response.
void FakeCamera::AnswerVersionUp(Connection* c, const RecordedRequest&, const Settings& s) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++events_.upgrades;
    }
    changed_.notify_all();
    if (!s.dropAfterUploadBody) {
        std::string head =
            "HTTP/1.1 200 OK\r\nServer: ZEB-QK420\r\n"
            "Content-Type: multipart/x-mixed-replace; boundary=quorboundary\r\n"
            "Connection: close\r\n\r\n";
        bool ok = SendAll(c->fd, head);
        auto part = [](const std::string& content) {
            return "--quorboundary\r\nContent-Type: text/plain\r\n\r\n" + content + "\r\n";
        };
        if (s.versionupStream) {
            ok = ok && PauseNominal(s.progressStepMs) && SendAll(c->fd, *s.versionupStream);
        } else {
            ok = ok && PauseNominal(s.progressStepMs) &&
                 SendAll(c->fd, part("(0) Total steps: " + std::to_string(s.progressSteps)));
            for (int k = 1; ok && k <= s.progressSteps; ++k) {
                ok = PauseNominal(s.progressStepMs) &&
                     SendAll(c->fd, part("(" + std::to_string(k) + ") Writing flash memory"));
            }
            ok = ok && SendAll(c->fd, "--quorboundary--\r\n");
        }
    }
    // While stopping no restart is scheduled.
    if (stopping_) return;
    // The image is written whatever happened to the connection; the camera reboots into it.
    const std::string newVersion = s.versionAfterUpgrade;
    const std::string factory = s.factoryCredentials;
    // It captures copies, since the settings snapshot is gone when the scheduled action runs.
    auto comeBackNew = [this, newVersion, factory] {
        currentVersion_ = newVersion;
        if (!factory.empty()) extraCredentials_.push_back(factory);
    };
    if (s.emergencyAfterUpgrade) {
        // First back with the emergency firmware, then away again, then the new version.
        const int64_t phase = s.emergencyPhaseMs;
        const int64_t away = s.upgradeAwayMs;
        // GoAway clears scheduled_ first, so this chain replaces any pending return. The camera
        // comes back as "emergency", goes away again after the phase, and comes back on the new
        // version.
        GoAway(away, [this, phase, away, comeBackNew] {
            currentVersion_ = "emergency";
            ScheduleLocked(phase, [this, away, comeBackNew] {
                away_ = true;
                ScheduleLocked(away, [this, comeBackNew] {
                    away_ = false;
                    comeBackNew();
                });
            });
        });
    } else if (s.writeBeforeRestartMs > 0) {
        // Still on the old version while it writes, then away, then back on the new one.
        const int64_t away = s.upgradeAwayMs;
        // The lock is taken here because ScheduleLocked needs it. The camera stays reachable on
        // the old version while writing.
        std::lock_guard<std::mutex> lock(mutex_);
        ScheduleLocked(s.writeBeforeRestartMs, [this, away, comeBackNew] {
            away_ = true;
            ScheduleLocked(away, [this, comeBackNew] {
                away_ = false;
                comeBackNew();
            });
        });
    } else {
        GoAway(s.upgradeAwayMs, comeBackNew);
    }
    ::shutdown(c->fd, SHUT_RDWR);
}

// Failures use up the live settings_ count, not the snapshot. With restoreFailures 2 the first two
// restores fail and the third is counted. A Drop failure sends nothing.
void FakeCamera::AnswerRestore(Connection* c, const RecordedRequest&, const Settings& s) {
    bool fail = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (settings_.restoreFailures > 0) {
            --settings_.restoreFailures;
            fail = true;
        } else {
            ++events_.restores;
        }
    }
    changed_.notify_all();
    if (fail) {
        switch (s.restoreFailure) {
            case RestoreFailure::Unauthorized:
                SendAll(c->fd,
                        Response(401, "text/html", "<HTML>401 Unauthorized</HTML>",
                                 "WWW-Authenticate: Basic realm=\"" + s.modelName + "\"\r\n"));
                break;
            case RestoreFailure::ServerError:
                SendAll(c->fd,
                        Response(500, "text/html", "<HTML>500 Internal Server Error</HTML>"));
                break;
            case RestoreFailure::Drop:
                break;
        }
        return;
    }
    if (s.restoreAwayMs > 0) GoAway(s.restoreAwayMs, nullptr);
    SendAll(c->fd, Response(200, "text/plain", "OK"));
}

// In File mode with configByteMs set, the headers go out at once and then the body one byte per
// pause. For a 120-byte answer with 20 config bytes, 100 header bytes go first.
void FakeCamera::AnswerConfig(Connection* c, const Settings& s) {
    switch (s.configMode) {
        case ConfigMode::File: {
            const std::string answer = Response(200, "application/octet-stream", s.configBytes);
            if (s.configByteMs <= 0) {
                SendAll(c->fd, answer);
                break;
            }
            const size_t body = answer.size() - s.configBytes.size();
            bool ok = SendAll(c->fd, answer.data(), body);
            for (size_t at = body; ok && at < answer.size(); ++at)
                ok = PauseNominal(s.configByteMs) && SendAll(c->fd, answer.data() + at, 1);
            break;
        }
        case ConfigMode::Html:
            SendAll(c->fd,
                    Response(200, "text/html",
                             "<HTML><HEAD><TITLE>Login</TITLE></HEAD>\r\n<BODY>Please log in."
                             "</BODY></HTML>\r\n"));
            break;
        case ConfigMode::Status:
            SendAll(c->fd, Response(s.configStatus, "text/html", "<html>error</html>"));
            break;
    }
}

// Polls every 10 ms so that the stop is noticed, and discards what the client sends. It returns
// true when the client closes or fails and false on stop.
bool FakeCamera::WaitWhileSilent(Connection* c) {
    // Keeps the connection open without answering until the client gives up or the camera stops.
    char sink[4096];
    while (!stopping_) {
        pollfd p{c->fd, POLLIN, 0};
        int n = ::poll(&p, 1, 10);
        if (n > 0) {
            ssize_t r = ::recv(c->fd, sink, sizeof sink, 0);
            if (r <= 0) return true;
        }
    }
    return false;
}

// Checks the hold every 10 ms and on each notify, and returns false only when stopping.
bool FakeCamera::WaitWhileUploadHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (settings_.holdUploadBody && !stopping_) {
        changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return !stopping_;
}

// wait_for with a predicate returns true when the stop ended the wait early, so this returns true
// only when the full nominal time passed.
bool FakeCamera::PauseNominal(int64_t nominalMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_for(lock, Clock::Real(nominalMs), [this] { return stopping_.load(); });
}

// Must not be called with mutex_ held. It waits up to 2 s until the accept loop has closed the
// listener, the absence has already ended, or the camera is stopping.
void FakeCamera::GoAway(int64_t nominalMs, std::function<void()> onReturn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A new absence replaces whatever return was pending.
        scheduled_.clear();
        away_ = true;
        ScheduleLocked(nominalMs, [this, onReturn = std::move(onReturn)] {
            away_ = false;
            if (onReturn) onReturn();
        });
    }
    changed_.notify_all();
    char b = 1;
    (void)!::write(wakePipe_[1], &b, 1);
    // Returns once the listener is closed (or the absence already over), so that whoever is told
    // next finds the camera gone.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(2),
                      [this] { return stopping_.load() || !listening_ || !away_; });
}

// The observer runs outside the non-recursive mutex_, so it may call back into the camera without
// deadlock. It runs on the connection's thread.
void FakeCamera::Record(const RecordedRequest& request) {
    std::function<void(const RecordedRequest&)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        observer = observer_;
    }
    changed_.notify_all();
    if (observer) observer(request);
}

Settings FakeCamera::GetSettings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void FakeCamera::SetSettings(const Settings& settings) {
    Update([&settings](Settings& s) { s = settings; });
}

// After a change of softVersion the current version follows it; otherwise it keeps any upgraded
// value. When started, it waits up to 2 s for listening_ to match the new state.
void FakeCamera::Update(const std::function<void(Settings&)>& change) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string before = settings_.softVersion;
        change(settings_);
        if (settings_.softVersion != before) currentVersion_ = settings_.softVersion;
    }
    changed_.notify_all();
    if (!started_) return;
    // A change of `refusing` is in force when Update returns: the accept loop opens or closes
    // the listener at once and says so.
    char b = 1;
    (void)!::write(wakePipe_[1], &b, 1);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(2), [this] {
        return stopping_.load() || listening_ == (!away_ && !settings_.refusing);
    });
}

std::string FakeCamera::CurrentVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentVersion_;
}

// A refusing camera with no listener does not count as away.
bool FakeCamera::IsAway() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Back means reachable: the listener reopens just after the absence ends.
    return away_ || (!settings_.refusing && !listening_);
}

Events FakeCamera::GetEvents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<RecordedRequest> FakeCamera::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeCamera::RequestsTo(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

void FakeCamera::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// An empty path counts every recorded request.
bool FakeCamera::WaitForRequests(const std::string& path, size_t count,
                                 std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        size_t n = 0;
        for (const auto& r : requests_) {
            if (path.empty() || r.path == path) ++n;
        }
        return n >= count;
    });
}

// The predicate runs with mutex_ held, so it must not call members that lock it.
bool FakeCamera::WaitForEvents(const std::function<bool(const Events&)>& predicate,
                               std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return predicate(events_); });
}

// Replaces any earlier observer. Record calls it for each request recorded after this.
void FakeCamera::SetRequestObserver(std::function<void(const RecordedRequest&)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

}  // namespace quor::fakecam
