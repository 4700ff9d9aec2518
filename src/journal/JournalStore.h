#pragma once

#include <memory>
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
// Creates the journal folder and the missing folders above it (0700). False when it cannot.
bool EnsureJournalFolder(std::string& error);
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
};

// The newest journal of a run that did not finish and whose lock no one holds, with at least
// one interrupted camera; null when there is none. A journal that cannot be trusted is set
// aside on the way and told in `scan`; an unfinished one without any interrupted camera (the
// run died before it changed any camera, or after every camera had ended) is closed.
std::unique_ptr<InterruptedRun> FindInterruptedRun(JournalScan& scan);

// The interrupted cameras of every run that did not finish and that no live run holds, as a
// recovery would find them, without changing any journal (nothing is closed or set aside). For
// a look that only reports (a dry run).
std::vector<JournalCamera> InterruptedCamerasToRecover();

// Removes the journals of finished runs beyond the newest kKeptJournals. A journal without its
// closing record, or locked by a live run, is never removed.
void PruneJournals();

}  // namespace quor
