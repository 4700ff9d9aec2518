#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/JournalContents.h"
#include "journal/JournalFile.h"

namespace quor {

// How many journals of finished runs are kept; older ones are removed.
constexpr int kKeptJournals = 50;

// The folder of the journals: $XDG_STATE_HOME/quor-upgrade, or ~/.local/state/quor-upgrade
// when XDG_STATE_HOME is unset or not an absolute path (no trailing "/").
std::string JournalFolder();
// Creates the journal folder and the missing folders above it (0700). False when it cannot, or
// when the folder is not the user's own (StateFolderProblem).
bool EnsureJournalFolder(std::string& error);
// Why the journal folder may not be used, empty when it may (or does not exist yet): as ssh
// does with its keys, the folder must be a folder (not a link) of the user running the tool that
// no one else may write, in a folder above that is the user's or the system's and that everyone
// may write only when it is sticky. A folder that fails is never read nor written.
std::string StateFolderProblem();
// The journals in the folder ("*.journal"), oldest first (their names begin with the UTC time
// of the run's start).
std::vector<std::string> ListJournals();
// A name for a new journal: "<YYYYMMDDTHHMMSSZ>-<pid>-<nnnnnn>.journal" in the folder.
std::string NewJournalPath();

// A journal left without its closing record by a run that is no longer alive, locked by this
// process for as long as the object lives, with what it says.
struct InterruptedRun {
    std::unique_ptr<JournalFile> file;
    JournalContents contents;
    std::vector<JournalCamera> cameras;  // the interrupted ones
};

// What a look for interrupted runs found besides them.
struct JournalScan {
    // Journals that could not be trusted and were set aside (renamed "<name>.bad"), each with
    // why: "<path>: <problem>".
    std::vector<std::string> setAside;
    // Journals left alone because they are not this user's own or others may write them.
    std::vector<std::string> notOurs;
    // Set when the journal folder itself may not be used (StateFolderProblem): nothing in it was
    // read.
    std::string folderRefused;
};

// The newest journal of a run that did not finish and whose lock no one holds, with at least
// one interrupted camera; null when there is none. A journal that cannot be trusted is set
// aside on the way and told in `scan`; an unfinished one without any interrupted camera (the
// run died before it changed any camera, or after every camera had ended) is closed.
std::unique_ptr<InterruptedRun> FindInterruptedRun(JournalScan& scan);

// A camera open in a run that did not finish (JournalCamera::Interrupted), found by its address
// and port: the journal it is in and what that journal says of it.
struct OpenCamera {
    std::string journalPath;
    JournalCamera camera;
};
// Whether the camera at `address` ("a.b.c.d") and `port` is open in a run that did not finish
// and that no live run holds, and where its settings are (camera.settingsPath). Reads only: no
// journal is set aside, closed or cut. The newest run that names it open wins.
std::optional<OpenCamera> FindOpenCamera(const std::string& address, int port);
// Every camera open in such runs, each once (its newest run), newest runs first.
std::vector<OpenCamera> ListOpenCameras();

// Opens the run of `journalPath` for the recovery of its camera `row`: locked, its cut tail cut
// off, with that one camera; null when the run is held by a live run, has no such open camera,
// or cannot be read.
std::unique_ptr<InterruptedRun> OpenRunForCamera(const std::string& journalPath, int row);

// Removes the journals of finished runs beyond the newest kKeptJournals. A journal without its
// closing record, or locked by a live run, is never removed.
void PruneJournals();

}  // namespace quor
