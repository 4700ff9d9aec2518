#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/UpgradeStatus.h"

namespace quor {

// What kind of run wrote a journal.
enum class JournalMode {
    Manual,            // one camera from the wizard's manual mode
    WindowBatch,       // the wizard's batch page
    CommandLineBatch,  // --batch
};
const char* JournalModeName(JournalMode mode);

// One camera of a journal, as its records left it.
struct JournalCamera {
    int row = 0;
    std::string address;  // "a.b.c.d"
    int port = 80;
    std::string mac;  // empty when not known
    std::string model;
    std::string serial;
    std::string oldVersion;  // as the camera reported it before the upgrade, when known
    // The last status recorded; none while none was.
    std::optional<UpgradeStatus> lastStatus;
    bool rebootSent = false;
    bool firmwareSent = false;
    bool settingsSent = false;
    // When the firmware step was written (UTC, as records carry it); empty when it never was.
    std::string firmwareTime;
    // The camera accepted its saved settings (a "restore" record of result "accepted"); a
    // refusal recorded afterwards clears it.
    bool settingsAccepted = false;
    // The saved settings file, once recorded: its path, size and CRC-32 when it was saved.
    std::string settingsPath;
    // The settings folder of the run that saved it (empty in journals that do not name one).
    std::string settingsFolder;
    uint64_t settingsSize = 0;
    uint32_t settingsCrc = 0;
    // A recovery found it settled (see RecoverCamera), with the text of its result.
    bool settled = false;
    std::string settledText;

    // "a.b.c.d", or "a.b.c.d:port" when the port is not 80.
    std::string AddressText() const;
    // The camera is open (it may need a recovery), and no recovery has settled it since: it left
    // Standby and reached no final status; or it ended with an error after its firmware went
    // out, with settings saved that it never accepted back (it runs on its factory settings).
    bool Interrupted() const;
};

// A journal as read: how far it can be trusted, and what it says.
struct JournalContents {
    enum class Verdict {
        Ok,        // every record up to the last whole one reads
        Damaged,   // a record that does not read is followed by others, or the records
                   // contradict each other (a camera that was never named)
        NotOurs,   // the first record is not a journal header of this tool
        Newer,     // written by a newer version of the tool, in a format this one does not read
        TooLarge,  // larger than kMaxJournalSize
    };
    Verdict verdict = Verdict::Ok;
    std::string problem;  // what was wrong, for the user; empty when Ok

    // The header.
    std::string toolVersion;
    std::string started;  // UTC, "YYYY-MM-DDTHH:MM:SSZ"
    std::string mode;     // JournalModeName
    bool retain = false;
    bool keepBackup = false;
    std::string settingsFolder;  // the run's settings folder; empty when not named

    std::vector<JournalCamera> cameras;  // by row, in the order they were named
    bool closed = false;                 // the closing record is there
    std::string closedHow;
    int records = 0;         // records read
    bool cutTail = false;    // a last record cut short (a power loss) was left out
    uint64_t goodBytes = 0;  // bytes up to the end of the last record read

    bool Trusted() const { return verdict == Verdict::Ok; }
    // The cameras that were cut off during their upgrade (JournalCamera::Interrupted).
    std::vector<JournalCamera> InterruptedCameras() const;
};

// Reads a journal's bytes. Never throws and never trusts what it cannot check: a last record
// that is cut short or fails its checksum is left out (the run died while writing it); a damaged
// record with others after it, a journal of another kind or format, or one past the bound, is
// not trusted at all (the verdict says why). Records of unknown kinds are skipped, so that a
// later version may add some.
JournalContents ReadJournal(std::string_view bytes);

}  // namespace quor
