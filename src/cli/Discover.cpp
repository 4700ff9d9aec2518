/*
 * Finds the cameras on the local segment from the command line, without a window, and prints them
 * in one of three forms. RunDiscover checks any named interface first, then drives a DiscoveryRun
 * on a TimerLoopHost until the run's timer stops or a failure quits the loop. It then formats the
 * run's snapshot through DiscoveredText. The list form keeps only lines that ReadCameraList reads
 * back as exactly one entry, and only one line per host, and it reports what it drops as notices;
 * the table and JSON forms keep every camera. Cameras go to `out`; notices, failures and the
 * empty-result sentence go to `err`.
 */
#include "cli/Discover.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string_view>

#include "discovery/DiscoveryRun.h"
#include "lists/BatchReport.h"
#include "lists/CameraEntry.h"
#include "lists/CameraListReader.h"
#include "lists/JsonReport.h"
#include "platform/HostInterfaces.h"
#include "platform/TimerLoopHost.h"
#include "resources/MessageCatalogue.h"

namespace quor {
namespace {

constexpr const char* kProgram = "quor-upgrade";

// A fixed-width field of a reply record, up to its terminator or its end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // strnlen stops at N when the field has no terminator, so a full field is read to its end and
    // never past it.
    return PrintableText(std::string_view(field, strnlen(field, N)));
}

// Always passes port 80 rather than the camera's webPort, so two cameras with the same address but
// different ports give the same Host text.
std::string Host(const DiscoveredCamera& c) {
    return AddressText(Ipv4Octets{c.ipAddress[0], c.ipAddress[1], c.ipAddress[2], c.ipAddress[3]},
                       80);
}

// Characters a terminal shows for UTF-8 text: every byte but the continuation bytes.
size_t Width(const std::string& text) {
    // For example "é" is the bytes 0xC3 0xA9; 0xA9 & 0xC0 is 0x80, so only the first byte counts
    // and the width is 1.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The header is the first row and is measured with the cameras, so a column is at least as wide as
// its title. An empty cell becomes "-" so no column reads blank. Padding is the column width minus
// the cell width plus 2: a 17-character MAC column gives the header "MAC" 16 blanks.
std::string Table(const std::vector<DiscoveredCamera>& cameras) {
    using Line = std::array<std::string, 7>;
    std::vector<Line> lines = {{"MAC", "Address", "Port", "DHCP", "Model", "Serial", "Version"}};
    for (const DiscoveredCamera& c : cameras) {
        lines.push_back({FieldText(c.macAddress), Host(c), std::to_string(c.webPort),
                         c.dhcp ? "on" : "off", FieldText(c.model), FieldText(c.serial),
                         FieldText(c.softVersion)});
        for (std::string& cell : lines.back()) {
            if (cell.empty()) cell = "-";
        }
    }
    std::array<size_t, 7> widths{};
    for (const Line& line : lines) {
        for (size_t k = 0; k < widths.size(); ++k) widths[k] = std::max(widths[k], Width(line[k]));
    }
    std::string text;
    for (const Line& line : lines) {
        for (size_t k = 0; k < line.size(); ++k) {
            text += line[k];
            // The last column is not padded: no line ends in blanks.
            if (k + 1 < line.size()) text += std::string(widths[k] - Width(line[k]) + 2, ' ');
        }
        text += "\n";
    }
    return text;
}

// `notices` may be null, and then dropped cameras go unreported. Each kept camera gives one
// "address:port" line as AddressText writes it.
std::string List(const std::vector<DiscoveredCamera>& cameras, std::vector<std::string>* notices) {
    std::string text;
    std::set<std::string> hosts;
    for (const DiscoveredCamera& c : cameras) {
        const Ipv4Octets address{c.ipAddress[0], c.ipAddress[1], c.ipAddress[2], c.ipAddress[3]};
        const std::string line = AddressText(address, c.webPort);
        const std::string who = FieldText(c.macAddress);
        // Whatever goes out must read back as this one camera, as the batch would read it.
        const CameraListResult read = ReadCameraList(line);
        if (!read.ok() || read.entries.size() != 1) {
            if (notices)
                notices->push_back("the camera " + who + " at " + Host(c) + " gives port " +
                                   std::to_string(c.webPort) +
                                   ", which a camera list cannot hold; it is left out of the list");
            continue;
        }
        // Duplicates are judged by Host, which ignores the port; the first camera with an address
        // wins and later ones are dropped.
        if (!hosts.insert(Host(c)).second) {
            if (notices)
                notices->push_back("the camera " + who + " answered from " + Host(c) +
                                   ", which another camera gave too; it is left out of the list");
            continue;
        }
        text += line + "\n";
    }
    return text;
}

// A text field of a reply, null when the camera left it empty.
std::string KnownJson(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// Writes one JSON object per line. An empty text field becomes null, while the address is always a
// string.
std::string Json(const std::vector<DiscoveredCamera>& cameras) {
    std::string text;
    for (const DiscoveredCamera& c : cameras) {
        text += "{\"format_version\": " + std::to_string(kJsonFormatVersion) +
                ", \"mac\": " + KnownJson(FieldText(c.macAddress)) +
                ", \"address\": " + JsonString(Host(c)) +
                ", \"port\": " + std::to_string(c.webPort) +
                ", \"dhcp\": " + (c.dhcp ? "true" : "false") +
                ", \"model\": " + KnownJson(FieldText(c.model)) +
                ", \"serial\": " + KnownJson(FieldText(c.serial)) +
                ", \"version\": " + KnownJson(FieldText(c.softVersion)) + "}\n";
    }
    return text;
}

}  // namespace

// Only these exact lowercase names are accepted; anything else gives nullopt for the caller to
// refuse.
std::optional<DiscoverFormat> ParseDiscoverFormat(const std::string& text) {
    if (text == "table") return DiscoverFormat::Table;
    if (text == "list") return DiscoverFormat::List;
    if (text == "json") return DiscoverFormat::Json;
    return std::nullopt;
}

std::string DiscoveredText(const std::vector<DiscoveredCamera>& cameras, DiscoverFormat format,
                           std::vector<std::string>* notices) {
    switch (format) {
        case DiscoverFormat::Table:
            return Table(cameras);
        case DiscoverFormat::List:
            return List(cameras, notices);
        case DiscoverFormat::Json:
            return Json(cameras);
    }
    // Reached only for a value outside the enum, which gives empty text.
    return {};
}

int RunDiscover(const DiscoverOptions& options, std::FILE* out, std::FILE* err) {
    const DiscoverFormat format = options.format;
    // An empty name skips this check, and the run asks on every interface.
    if (!options.interfaceName.empty()) {
        const std::vector<HostInterface> all = ListHostInterfaces();
        // A name with no usable interface is refused with exit status 2 before the discovery run
        // starts. The error message lists the names that would have worked.
        if (BroadcastInterfaces(all, options.interfaceName).empty()) {
            // The names that would do, each once: what the user most likely meant.
            std::set<std::string> usable;
            for (const HostInterface& i : all) {
                if (!BroadcastInterfaces(all, i.name).empty()) usable.insert(i.name);
            }
            std::string names;
            for (const std::string& name : usable) names += (names.empty() ? "" : ", ") + name;
            std::fprintf(err,
                         "%s: --interface: no interface '%s' is up with an IPv4 address (those "
                         "that are: %s)\n",
                         kProgram, PrintableText(options.interfaceName).c_str(),
                         names.empty() ? "none" : names.c_str());
            return 2;
        }
    }
    TimerLoopHost host;
    DiscoveryRun run(host);
    run.SetInterface(options.interfaceName);
    // Standard output carries the cameras found (a list that --batch may read): the client's
    // failure lines go with the other notices.
    run.SetConsole(err);
    int status = 0;
    // A failure strips the trailing newlines from the client's line, sets exit status 1 and quits
    // the loop. The snapshot is then never printed.
    run.SetFailureHandler([&](const DiscoveryFailure& failure) {
        std::string line = failure.line;
        while (!line.empty() && line.back() == '\n') line.pop_back();
        std::fprintf(err, "%s: discovery failed (%s)%s\n", kProgram, line.c_str(),
                     failure.networkNg ? ": Network NG" : "");
        status = 1;
        host.Quit(0);
    });
    host.SetTimerHandler([&](WindowTimer id) {
        // The run's second tick ends its timer: discovery is over.
        if (run.OnTimer(id) && !host.TimerActive(id)) host.Quit(0);
    });
    run.Start(MessageCatalogue::LoadModelNames(nullptr));
    host.Run();
    // Stop runs after the loop ends, whether it ended through a failure or through the timer.
    run.Stop();
    if (status != 0) return status;

    const std::vector<DiscoveredCamera> cameras = run.State().Snapshot();
    std::vector<std::string> notices;
    const std::string text = DiscoveredText(cameras, format, &notices);
    for (const std::string& notice : notices)
        std::fprintf(err, "%s: %s\n", kProgram, notice.c_str());
    // An empty result still exits 0; only the sentence on `err` tells the user that no camera
    // answered.
    if (cameras.empty()) {
        std::fprintf(err,
                     "%s: no camera answered the discovery enquiry (only cameras on this "
                     "network segment can answer it)\n",
                     kProgram);
    }
    // The table's header says what the columns are even when no camera answered.
    if (format == DiscoverFormat::Table || !cameras.empty()) std::fputs(text.c_str(), out);
    std::fflush(out);
    return 0;
}

}  // namespace quor
