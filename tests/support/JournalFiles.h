#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "journal/JournalContents.h"

namespace quor::test {

// What the journal file at `path` says, read whole as the tool reads it; an empty reading when
// the file cannot be opened.
inline JournalContents ReadJournalFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadJournal(bytes);
}

}  // namespace quor::test
