/*
 * Reads the tool's texts and upgrade data from the resources FindResource returns. Message bodies
 * are decoded from UTF-16LE, and the line lists from NUL-ended 8-bit text. The loaders show a stop
 * box on their owner when a resource is missing. Callers load the variant keys first and pass that
 * same array to LoadFirmwareImages and SelectVariant. The version strings come from Key=Value
 * lines of the VERSION block.
 */
#include "resources/MessageCatalogue.h"

#include <algorithm>
#include <string_view>

#include "resources/MessageIds.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

constexpr std::string_view kBin = "BIN";
constexpr std::string_view kStringTable = "STRING";
constexpr std::string_view kVersionBlock = "VERSION";
constexpr int kVersionBlockId = 1;

// The 8-bit resources were read as NUL-terminated text: nothing after a NUL counts.
std::string_view AsText(ResourceBytes bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.substr(0, text.find('\0'));
}

// The box every data loader shows, at most once, when its resource is missing.
void ShowCannotFind(WindowHost* owner) {
    if (owner == nullptr) return;
    // Both texts are fetched with a null owner, so if they are missing the box shows empty text
    // rather than opening another box.
    owner->MessageBox({MessageCatalogue::Text(msg::kCannotFindUpgradeFile, nullptr),
                       MessageCatalogue::Text(msg::kErrorCaption, nullptr), BoxButtons::Ok,
                       BoxIcon::Stop});
}

// Value of `key` in the version block ("Key=Value" lines); empty when absent.
std::string VersionValue(std::string_view key) {
    auto block = FindResource(kVersionBlock, kVersionBlockId);
    if (!block) return {};
    std::string_view text = AsText(*block);
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A line matches only when '=' follows the key directly, so "FileVersion" does not match
        // "FileVersionX=...". A last line without a newline is still checked before npos ends the
        // loop.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
        if (eol == std::string_view::npos) break;
        text.remove_prefix(eol + 1);
    }
    return {};
}

}  // namespace

std::u16string DecodeMessageResource(ResourceBytes bytes) {
    size_t pos = 0;
    // Without the FF FE mark, decoding starts at byte 0.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) pos = 2;
    std::u16string text;
    // Each unit needs two bytes, low byte first, so bytes 41 00 42 give u"A" and the odd 42 is
    // dropped.
    for (; pos + 1 < bytes.size(); pos += 2) {
        char16_t c = static_cast<char16_t>(bytes[pos] | (bytes[pos + 1] << 8));
        if (c == u'\0') break;
        text.push_back(c);
    }
    return text;
}

std::vector<std::string> SplitModelNames(ResourceBytes bytes) {
    std::string_view text = AsText(bytes);
    std::vector<std::string> names;
    // Text after the last CR becomes one more entry, even when empty: "A\r\nB\r\n" gives A, B and
    // "". A bare CR also ends a line.
    while (names.size() < static_cast<size_t>(kMaxModelNames)) {
        size_t cr = text.find('\r');
        names.emplace_back(text.substr(0, cr));
        if (cr == std::string_view::npos) break;
        size_t next = cr + 1;
        if (next < text.size() && text[next] == '\n') ++next;
        text.remove_prefix(next);
    }
    return names;
}

std::array<std::u16string, 5> SplitVariantKeys(ResourceBytes bytes) {
    std::string_view text = AsText(bytes);
    std::array<std::u16string, 5> keys;
    for (auto& key : keys) {
        size_t cr = text.find('\r');
        std::string_view line = text.substr(0, cr);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        key = Utf8ToUtf16(line);
        if (cr == std::string_view::npos) break;  // lines missing at the end stay empty
        size_t next = cr + 1;
        if (next < text.size() && text[next] == '\n') ++next;
        text.remove_prefix(next);
    }
    return keys;
}

std::u16string MessageCatalogue::Text(int id, WindowHost* owner) {
    // The box's texts come from StringTable, not Text, so showing it never calls Text again.
    if (auto bytes = FindResource(kBin, id)) return DecodeMessageResource(*bytes);
    if (owner != nullptr)
        owner->MessageBox({StringTable(msg::kStrUpgradeFileNotFound),
                           StringTable(msg::kStrErrorCaption), BoxButtons::Ok, BoxIcon::Stop});
    return {};
}

std::u16string MessageCatalogue::StringTable(int id) {
    auto bytes = FindResource(kStringTable, id);
    return bytes ? DecodeMessageResource(*bytes) : std::u16string();
}

std::vector<std::string> MessageCatalogue::LoadModelNames(WindowHost* owner) {
    auto bytes = FindResource(kBin, kModelNamesId);
    if (!bytes) {
        ShowCannotFind(owner);
        return {};
    }
    return SplitModelNames(*bytes);
}

std::array<std::u16string, 5> MessageCatalogue::LoadVariantKeys(WindowHost* owner) {
    auto bytes = FindResource(kBin, kVariantKeysId);
    if (!bytes) {
        ShowCannotFind(owner);
        return {};
    }
    return SplitVariantKeys(*bytes);
}

std::array<FirmwareImage, 5> MessageCatalogue::LoadFirmwareImages(
    const std::array<std::u16string, 5>& keys, WindowHost* owner) {
    std::array<FirmwareImage, 5> images;
    for (int i = 0; i < kVariantCount; ++i) {
        // Variant 0 is always tried; with all keys empty, only image 0 is loaded.
        if (i != 0 && keys[i].empty()) continue;
        auto bytes = FindResource(kBin, kFirmwareImageBaseId + i);
        // An image must fit the 32-bit sizes of the upload; a larger one counts as missing.
        if (!bytes || bytes->size() > UINT32_MAX) {
            ShowCannotFind(owner);
            // Breaking leaves this image and all later ones empty, so one missing image shows one
            // box.
            break;
        }
        images[i] = {bytes->data(), static_cast<uint32_t>(bytes->size())};
    }
    return images;
}

int MessageCatalogue::SelectVariant(const std::array<std::u16string, 5>& keys,
                                    const std::u16string& docType) {
    for (int i = 0; i < kVariantCount; ++i) {
        // This is the same skip the loader uses, so docType never selects an image that was never
        // loaded. Variant 0 is compared even when its key is empty.
        if (i != 0 && keys[i].empty()) continue;
        if (keys[i] == docType) return i;
    }
    // With no match, the result falls back to variant 0, the one image the loader always tries.
    return 0;
}

std::string MessageCatalogue::VersionLabel() {
    // No separator is added: the label is "ver", entry 128 as UTF-8, then SpecialBuild.
    return "ver" + Utf16ToUtf8(StringTable(msg::kStrImageVersion)) + SpecialBuild();
}

std::u16string MessageCatalogue::FileDescription() {
    return Utf8ToUtf16(VersionValue("FileDescription"));
}

std::string MessageCatalogue::FileVersion() { return VersionValue("FileVersion"); }

std::string MessageCatalogue::SpecialBuild() { return VersionValue("SpecialBuild"); }

}  // namespace quor
