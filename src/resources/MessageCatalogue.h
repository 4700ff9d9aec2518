#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WindowHost.h"
#include "resources/ResourceLookup.h"

namespace quor {

// One firmware image as embedded in the executable (no copy is made); empty when not loaded.
struct FirmwareImage {
    const unsigned char* data = nullptr;
    uint32_t size = 0;
};

constexpr int kMaxModelNames = 10;
constexpr int kVariantCount = 5;
constexpr int kFirmwareImageBaseId = 143;  // image i is BIN 143 + i
constexpr int kModelNamesId = 146;
constexpr int kVariantKeysId = 353;

// Every text the tool shows, by number, and the data the upgrade needs, read from the resources
// compiled into the executable. Safe to call from any thread: every call returns its own copy.
class MessageCatalogue {
  public:
    // Text of message `id`. When the resource is missing, shows "Not found the upgrade file. "
    // (caption "Error", the stop icon) on `owner` (may be null: no box) and returns empty.
    static std::u16string Text(int id, WindowHost* owner);
    // String-table entry 103, 123, 124 or 128; empty for any other id.
    static std::u16string StringTable(int id);
    // Model names the tool is made for, in order: ("ZEB-QK420", "") in this build. The first
    // is the model used in titles and file names. Missing resource: a box, and empty.
    static std::vector<std::string> LoadModelNames(WindowHost* owner);
    // The five firmware variant keys (all empty in this build). Missing resource: a box, and
    // five empty keys.
    static std::array<std::u16string, 5> LoadVariantKeys(WindowHost* owner);
    // Image i for i = 0 and for every i whose key is not empty. At the first missing image,
    // one box, and no further image is loaded.
    static std::array<FirmwareImage, 5> LoadFirmwareImages(
        const std::array<std::u16string, 5>& keys, WindowHost* owner);
    // Index of the firmware for a camera reporting `docType`: the first variant whose key equals
    // it exactly, 0 when none does. Empty keys of variants 1 to 4 never match (their images are
    // not loaded).
    static int SelectVariant(const std::array<std::u16string, 5>& keys,
                             const std::u16string& docType);
    // "ver" + string-table entry 128 + the version block's SpecialBuild: "ver1.11".
    static std::string VersionLabel();
    // Values of the program's version block.
    static std::u16string FileDescription();  // "Quor ZEB-QK420 firmware upgrade tool"
    static std::string FileVersion();         // "2.0.2.1"
    static std::string SpecialBuild();        // empty in this build
};

// Text of a message resource: after the byte-order mark FF FE, UTF-16LE up to the first U+0000
// or the end of the bytes, whichever comes first (an odd last byte is not a character).
std::u16string DecodeMessageResource(ResourceBytes bytes);
// Model-name list: one name per line, each ended by CR LF; what follows the last CR LF (empty
// in the usual resource) is one more entry. At most kMaxModelNames entries.
std::vector<std::string> SplitModelNames(ResourceBytes bytes);
// Variant keys: five lines separated by CR LF, trailing blanks removed, missing lines empty.
std::array<std::u16string, 5> SplitVariantKeys(ResourceBytes bytes);

}  // namespace quor
