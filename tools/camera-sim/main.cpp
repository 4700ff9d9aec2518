// camera-sim: one or many simulated ZEB-QK420 cameras for trying the upgrade tool without a
// camera. Each camera serves its HTTP interface on its own 127.0.0.x address; one UDP responder
// on 0.0.0.0:2380 answers the discovery enquiry for all of them. Run it as root inside a private
// network namespace (scripts/netns or scripts/run) so that port 80 and the loopback addresses
// are free and nothing leaves the machine. QUOR_TIME_SCALE speeds every camera-side wait.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakeUdpResponder.h"
#include "SimConfig.h"
#include "fakecam/FakeCamera.h"
#include "platform/Base64.h"
#include "platform/Clock.h"

namespace {

using quor::fakecam::FakeCamera;
using quor::sim::SimCamera;

// The fault list is printed from FaultModes, so it always matches what --camera and --config
// accept.
void Usage() {
    std::printf(
        "usage: camera-sim [options]\n"
        "  --camera key=value,...   add a camera (keys: host port model serial mac version\n"
        "                           new-version doctype user password dhcp pantilt fault)\n"
        "  --config FILE            add the cameras of a JSON file:\n"
        "                           {\"cameras\": [{\"host\": \"127.0.0.2\", \"serial\": "
        "\"1000002\"}]}\n"
        "  --http-port N            HTTP port of cameras that name none (default 80)\n"
        "  --discovery-port N       UDP port of the discovery responder (default 2380)\n"
        "  --no-discovery           no discovery responder\n"
        "  --quiet                  do not print each request\n"
        "Without cameras: one camera at 127.0.0.2, admin/quor, version 1.10.\n"
        "Serial and MAC default to values made from the camera's address.\n"
        "Fault modes:\n");
    for (const auto& m : quor::sim::FaultModes()) {
        std::printf("  %-24s %s\n", m.first.c_str(), m.second.c_str());
    }
    std::printf("QUOR_TIME_SCALE=0.1 makes every camera-side wait ten times shorter.\n");
}

// Credentials become Base64 of "user:password", the HTTP Basic form, and that is the only accepted
// credential. The progress phase is 20 steps of 1000 ms, the reboot is 20000 ms away and the
// upgrade is 30000 ms away.
quor::fakecam::Settings SettingsFor(const SimCamera& c) {
    quor::fakecam::Settings s;
    s.modelName = c.model;
    s.softVersion = c.version;
    s.serial = c.serial;
    s.docType = c.docType;
    s.macAddress = c.mac;
    s.panTilt = c.panTilt;
    s.administrator = quor::Base64Encode(c.user + ":" + c.password);
    s.acceptedCredentials = {s.administrator};
    // As the camera: its system inquiry answers anyone (the add-other probes and the batch's
    // identification ask without credentials).
    s.openInquiries = {"inq=system"};
    s.factoryCredentials = QUOR_FACTORY_CREDENTIALS;
    s.versionAfterUpgrade = c.newVersion;
    s.progressSteps = 20;
    s.progressStepMs = 1000;
    s.rebootAwayMs = 20000;
    s.upgradeAwayMs = 30000;
    // The configuration text mirrors the camera's own port and DHCP flag, so a backup taken from
    // it shows that camera's values.
    s.configBytes = "[system]\nmodel=" + c.model + "\nserial=" + c.serial +
                    "\n[network]\nhttp_port=" + std::to_string(c.port) +
                    "\ndhcp=" + (c.dhcp ? "on" : "off") + "\n[image]\nbrightness=50\ncontrast=50\n";
    // Faults are applied after the base settings so they override them; "none" matches no test,
    // and only one test can match because `fault` holds a single name.
    const std::string& f = c.fault;
    if (f == "silent") s.silentPaths = {"*"};
    if (f == "refuse") s.refusing = true;
    if (f == "unauthorized") s.unauthorizedPaths = {"*"};
    if (f == "drop-upload") s.dropAfterUploadBody = true;
    // Setting the post-upgrade version back to the current one makes the upgrade appear to have
    // had no effect.
    if (f == "stay-old") s.versionAfterUpgrade = c.version;
    if (f == "emergency") s.softVersion = "emergency";
    if (f == "emergency-after-upgrade") s.emergencyAfterUpgrade = true;
    if (f == "html-config") s.configMode = quor::fakecam::ConfigMode::Html;
    if (f == "restore-fail") s.restoreFailures = 1 << 30;
    return s;
}

// The reply is framed by 0x02 and 0x03, with each field ended by 0xFF; the version is passed in so
// the reply follows the camera's current version rather than the configured one.
std::string DiscoveryReply(const SimCamera& c, const std::string& version) {
    const std::string end = "\xff";
    return std::string("\x02") + "MODEL:" + c.model + end + "SERIAL:" + c.serial + end +
           "MAC:" + c.mac + end + "DHCP:" + (c.dhcp ? "ON" : "OFF") + end + "DNSAUTO:OFF" + end +
           "IPADR:" + c.host + end + "WEBPORT:" + std::to_string(c.port) + end +
           "SOFTVERSION:" + version + end + "\x03";
}

// A body of size 3 such as "a=1" prints as is, while "a\nb" prints "(3 bytes)" because the newline
// is below 0x20.
std::string Printable(const std::string& body, uint64_t size) {
    if (size == 0) return "";
    if (size > 64) return "(" + std::to_string(size) + " bytes)";
    for (char ch : body) {
        if (static_cast<unsigned char>(ch) < 0x20) return "(" + std::to_string(size) + " bytes)";
    }
    return body;
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes each request line appear at once even when output is piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    SimCamera defaults;
    std::vector<SimCamera> setups;
    int discoveryPort = 2380;
    bool discovery = true;
    bool quiet = false;
    // --camera values are parsed only after all options, so --http-port applies to them wherever
    // it appears; --config is parsed on the spot with the defaults as they are at that point.
    std::vector<std::string> cameraOptions;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument and exits with status 2 when there is none.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "camera-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        std::string error;
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a == "--camera") {
            cameraOptions.push_back(next());
        } else if (a == "--config") {
            std::ifstream in(next());
            if (!in) {
                // next() has already advanced i, so argv[i] names the file.
                std::fprintf(stderr, "camera-sim: cannot read %s\n", argv[i]);
                return 2;
            }
            std::stringstream text;
            text << in.rdbuf();
            auto cams = quor::sim::ParseCameraFile(text.str(), defaults, error);
            if (!cams) {
                std::fprintf(stderr, "camera-sim: %s: %s\n", argv[i], error.c_str());
                return 2;
            }
            setups.insert(setups.end(), cams->begin(), cams->end());
        } else if (a == "--http-port") {
            if (!quor::sim::ApplySetting(defaults, "port", next(), error)) {
                std::fprintf(stderr, "camera-sim: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--discovery-port") {
            discoveryPort = std::atoi(next().c_str());
        } else if (a == "--no-discovery") {
            discovery = false;
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            std::fprintf(stderr, "camera-sim: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    for (const std::string& option : cameraOptions) {
        std::string error;
        auto c = quor::sim::ParseCameraOption(option, defaults, error);
        if (!c) {
            std::fprintf(stderr, "camera-sim: --camera %s: %s\n", option.c_str(), error.c_str());
            return 2;
        }
        setups.push_back(*c);
    }
    // With no cameras given, a single camera with the default settings is run.
    if (setups.empty()) setups.push_back(defaults);
    for (size_t i = 0; i < setups.size(); ++i) {
        SimCamera& c = setups[i];
        unsigned last = 0;
        // Reads the fourth dotted number of the host; a host without four parts leaves `last` at
        // 0.
        std::sscanf(c.host.c_str(), "%*u.%*u.%*u.%u", &last);
        if (c.serial.empty()) {
            char serial[16];
            std::snprintf(serial, sizeof serial, "1000%03u", last & 255);
            c.serial = serial;
        }
        if (c.mac.empty()) {
            char mac[32];
            std::snprintf(mac, sizeof mac, "08:00:46:00:%02X:%02X", static_cast<unsigned>(i) & 255,
                          last & 255);
            c.mac = mac;
        }
    }

    // Signals are taken by sigtimedwait below; the server threads inherit the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This must come before any camera starts so that the server threads inherit the mask;
    // otherwise a signal could reach a thread and end the process instead of reaching
    // sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::printf("camera-sim: time scale %g\n", quor::Clock::Scale());
    std::vector<std::unique_ptr<FakeCamera>> cameras;
    for (const SimCamera& c : setups) {
        auto camera = std::make_unique<FakeCamera>(c.host, c.port, SettingsFor(c));
        // If any camera fails to start, for example because its address or port is taken, the
        // program exits with status 1.
        if (!camera->Start()) {
            std::fprintf(stderr, "camera-sim: %s\n", camera->ErrorText().c_str());
            return 1;
        }
        std::string host = c.host;
        if (!quiet) {
            // The host is copied into the observer so it does not depend on the loop variable.
            camera->SetRequestObserver([host](const quor::fakecam::RecordedRequest& r) {
                std::printf("[%s] %s %s %s\n", host.c_str(), r.method.c_str(), r.path.c_str(),
                            Printable(r.body, r.bodySize).c_str());
            });
        }
        std::printf(
            "camera %s: %s serial %s MAC %s version %s (after upgrade %s) DocType %s, "
            "user \"%s\" password \"%s\"%s%s, fault %s\n",
            camera->Address().c_str(), c.model.c_str(), c.serial.c_str(), c.mac.c_str(),
            camera->CurrentVersion().c_str(), c.newVersion.c_str(), c.docType.c_str(),
            c.user.c_str(), c.password.c_str(), c.dhcp ? ", DHCP" : "",
            c.panTilt ? ", pan-tilt" : "", c.fault.c_str());
        cameras.push_back(std::move(camera));
    }

    // The responder is constructed even without discovery, so that the Stop call at shutdown
    // applies in both cases.
    quor::test::FakeUdpResponder responder("0.0.0.0", static_cast<uint16_t>(discoveryPort));
    if (discovery) {
        if (!responder.Start()) {
            std::fprintf(stderr, "camera-sim: cannot bind UDP port %d\n", discoveryPort);
            return 1;
        }
        std::printf("discovery responder on 0.0.0.0:%d\n", discoveryPort);
    }

    // Keeps the discovery replies in step with each camera (a rebooting camera does not answer;
    // an upgraded one reports its new version) and reports state changes.
    std::vector<std::string> lastState(cameras.size());
    int enquiries = 0;
    // Runs about every 50 ms, rebuilding the discovery replies from each camera's live state.
    for (;;) {
        std::vector<std::string> replies;
        for (size_t i = 0; i < cameras.size(); ++i) {
            bool away = cameras[i]->IsAway();
            std::string version = cameras[i]->CurrentVersion();
            std::string state = away ? "away (restarting)" : "up, version " + version;
            if (state != lastState[i]) {
                // A camera's first state is only recorded, since its startup line has already been
                // printed.
                if (!lastState[i].empty()) {
                    std::printf("[%s] %s\n", setups[i].host.c_str(), state.c_str());
                }
                lastState[i] = state;
            }
            // Silent and refusing cameras never answer discovery, which matches their HTTP
            // behaviour.
            bool silent = setups[i].fault == "silent" || setups[i].fault == "refuse";
            if (!away && !silent) replies.push_back(DiscoveryReply(setups[i], version));
        }
        if (discovery) {
            responder.SetReplies(replies);
            int n = responder.EnquiryCount();
            // If several enquiries arrive within one round, they are reported once with the latest
            // count.
            if (n != enquiries && !quiet) {
                std::printf("discovery: enquiry %d answered for %zu camera(s)\n", n,
                            replies.size());
            }
            enquiries = n;
        }
        timespec wait{0, 50 * 1000 * 1000};
        // This returns -1 on timeout, which continues the loop; only SIGINT or SIGTERM ends it.
        int sig = sigtimedwait(&signals, nullptr, &wait);
        if (sig == SIGINT || sig == SIGTERM) break;
    }
    std::printf("camera-sim: stopping\n");
    // The responder is stopped before the cameras.
    responder.Stop();
    for (auto& camera : cameras) camera->Stop();
    return 0;
}
