/*
 * Tests the resource catalogue that serves the tool's texts and data from resources embedded in
 * the executable. MessageCatalogue::Text decodes BIN message resources, which hold UTF-16 text
 * after an FF FE mark, and StringTable serves a separate table of strings. When an owner window is
 * given, a missing resource shows an error box, which RecordingWindowHost records here. The data
 * loaders split model names and variant keys, load firmware images and pick a variant.
 * ResourceOverride swaps the resource finder for one test, so it must be constructed before the
 * calls it should affect; its destructor restores the embedded data.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RecordingWindowHost.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"
#include "resources/ResourceLookup.h"

namespace quor {
namespace {

using test::RecordingWindowHost;

// Builds a byte vector from small ints, each cut to its low eight bits, for writing resource
// contents byte by byte.
std::vector<unsigned char> Bytes(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

// Copies the characters of a text as bytes with no terminator added, so the vector is exactly as
// long as the text.
std::vector<unsigned char> Bytes(std::string_view text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Hides or replaces single resources for one test and puts the embedded data back after it.
class ResourceOverride {
  public:
    // The finder consults replaced_ first. A key with no entry falls through to the embedded
    // resource, an empty optional hides the resource, and stored bytes are served from the vector
    // held in the map.
    ResourceOverride() {
        SetResourceFinderForTesting(
            [this](std::string_view type, int id) -> std::optional<ResourceBytes> {
                auto it = replaced_.find({std::string(type), id});
                if (it == replaced_.end()) return FindEmbeddedResource(type, id);
                if (!it->second) return std::nullopt;
                return ResourceBytes(*it->second);
            });
    }
    // The finder captures this object, so it is removed here before the map it reads goes away;
    // later tests in the same process then see the embedded data again.
    ~ResourceOverride() { SetResourceFinderForTesting(nullptr); }
    void Hide(const std::string& type, int id) { replaced_[{type, id}] = std::nullopt; }
    void Replace(const std::string& type, int id, std::vector<unsigned char> bytes) {
        replaced_[{type, id}] = std::move(bytes);
    }

  private:
    // Keyed by resource type and id; an empty optional means hidden, a filled one means replaced.
    std::map<std::pair<std::string, int>, std::optional<std::vector<unsigned char>>> replaced_;
};

// The comparisons are exact, so every CR LF, trailing space and trailing line break in the stored
// texts counts.
TEST(ResourcesCatalogueTest, EmbeddedTextsAreExact) {
    const std::vector<std::pair<int, std::u16string>> cases = {
        {134,
         u"Operating Precautions\r\n\r\n\r\nYou are strongly recommended that the target camera "
         u"should be in the same segment. "},
        {159, u"&Next >"},
        {162, u"< &Back"},
        {168,
         u"Automatic mode detects any appropriate model in the same segment of the network that "
         u"this PC is connected to and upgrade them automatically.\r\n\r\nManual mode is used to "
         u"upgrade cameras one by one."},
        {171, u"N&ot agree"},
        {139, u"Error"},
        {203, u"Information"},
        {222, u"Firmware program was successfully updated to the camera.\r\n\r\n\r\n"},
        {225,
         u"Network error occurred.\r\nPlease retry the upgrade without shutting down the power."},
        {234, u"Target camera version is \""},
        {235, u"\"."},
        {307, u"Invalid address or port number.\r\n%s"},
        {319, u"Missing target.(Network error) Searching now."},
        {315, u"Completed successfully.\r\n"},
        {371, u"Cannot load config.\r\n"},
    };
    // A null owner keeps any missing-resource box from appearing; every id here is expected to
    // exist anyway.
    for (const auto& [id, text] : cases) EXPECT_EQ(MessageCatalogue::Text(id, nullptr), text) << id;
}

// The names callers use stand for the texts they are named after (a wrong number in the list
// of names would show another text).
TEST(ResourcesCatalogueTest, NamedIdsGiveTheirTexts) {
    const std::vector<std::pair<int, std::u16string>> cases = {
        {msg::kNextButton, u"&Next >"},
        {msg::kBackButton, u"< &Back"},
        {msg::kCancelButton, u"Cancel"},
        {msg::kAgree, u"&Agree"},
        {msg::kNotAgree, u"N&ot agree"},
        {msg::kUpgradeModeGroup, u"&Upgrade mode"},
        {msg::kAutomaticMode, u"Automatic mode"},
        {msg::kManualMode, u"Manual mode"},
        {msg::kFinishButton, u"&Finish"},
        {msg::kRetryButton, u"&Re-try"},
        {msg::kTargetInformation, u"Target information"},
        {msg::kIpAddressLabel, u"IP address"},
        {msg::kCurrentVersionLabel, u"Current version"},
        {msg::kVersionInformation, u"Version information"},
        {msg::kNewVersionLabel, u"New version"},
        {msg::kUpgradeButton, u"&Upgrade"},
        {msg::kAbortButton, u"&Abort"},
        {msg::kBatchFinishButton, u"&Finish"},
        {msg::kInputIpAddress, u"Input the correct IP address of the target camera."},
        {msg::kCannotFindUpgradeFile, u"Cannot find the upgrade file."},
        {msg::kErrorCaption, u"Error"},
        {msg::kUpgradeInProgress, u"Version up is in progress. Do not turn off the power."},
        {msg::kInformationCaption, u"Information"},
        {msg::kVersionUpError, u"Version up error."},
        {msg::kProceedQuestion, u"Proceed to the firmware upgrade?"},
        {msg::kCannotFindCamera, u"Cannot find the camera. (The camera may be turned off.)"},
        {msg::kTargetVersionIs, u"Target camera version is \""},
        {msg::kTargetVersionEnd, u"\"."},
        {msg::kQuitQuestion, u"Quit the firmware upgrade?"},
        {msg::kRemoveCameraQuestion, u"Would you like to remove this camera?"},
        {msg::kListMixedSeparators, u"Invalid format."},
        {msg::kListBadCharacter, u"Invalid format."},
        {msg::kListBadLine, u"Invalid address or port number.\r\n%s"},
        {msg::kInputNameAndPassword, u"Input the correct name and password."},
        {msg::kInputPort, u"Input the correct port No. of the target camera."},
    };
    for (const auto& [id, text] : cases) EXPECT_EQ(MessageCatalogue::Text(id, nullptr), text) << id;
    // StringTable ids are a separate space from Text ids, and its entries keep their stored
    // trailing spaces too.
    EXPECT_EQ(MessageCatalogue::StringTable(msg::kStrErrorCaption), u"Error");
    EXPECT_EQ(MessageCatalogue::StringTable(msg::kStrUpgradeFileNotFound),
              u"Not found the upgrade file. ");
    EXPECT_EQ(MessageCatalogue::StringTable(msg::kStrImageVersion), u"1.11");
    // These long texts are only required to be present, not compared word for word.
    for (int id : {msg::kPrecautions, msg::kLicenceHead, msg::kModeExplanation,
                   msg::kUpgradeSucceeded, msg::kNetworkError})
        EXPECT_FALSE(MessageCatalogue::Text(id, nullptr).empty()) << id;
    // The licence block range is inclusive at both ends.
    for (int id = msg::kLicenceFirstBlock; id <= msg::kLicenceLastBlock; ++id)
        EXPECT_FALSE(MessageCatalogue::Text(id, nullptr).empty()) << id;
}

TEST(ResourcesCatalogueTest, EveryMessageIdIsPresentWithItsMarkAndTerminatorQuirks) {
    // Every message id the catalogue serves; each must exist as a BIN resource.
    const int ids[] = {120, 134, 138, 139, 140, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158,
                       159, 162, 165, 168, 170, 171, 178, 179, 180, 194, 195, 200, 203, 206, 209,
                       212, 218, 219, 222, 225, 234, 235, 236, 237, 238, 248, 253, 257, 258, 259,
                       260, 261, 262, 263, 264, 265, 266, 267, 268, 305, 306, 307, 308, 310, 315,
                       316, 317, 318, 319, 320, 321, 322, 323, 354, 355, 356, 357, 358, 359, 360,
                       361, 362, 363, 364, 365, 367, 369, 370, 371, 376};
    int withStrayByte = 0;
    for (int id : ids) {
        auto bytes = FindResource("BIN", id);
        ASSERT_TRUE(bytes) << id;
        ASSERT_GE(bytes->size(), 4u) << id;
        EXPECT_EQ((*bytes)[0], 0xFF) << id;
        EXPECT_EQ((*bytes)[1], 0xFE) << id;
        // Each UTF-16 unit takes two bytes, so the decoded length locates where the text ends in
        // the raw resource. For 'Error' (id 139) the text spans bytes 2 to 11 and the terminator
        // bytes 12 and 13, so the resource is 14 bytes long, or 15 with a stray byte.
        const size_t textBytes = 2 * MessageCatalogue::Text(id, nullptr).size();
        EXPECT_GT(textBytes, 0u) << id;
        // These two ids have no terminator: the text runs to the very last byte of the resource.
        if (id == 134 || id == 171) {
            EXPECT_EQ(bytes->size(), 2 + textBytes) << id << " ends at the end of the resource";
        } else {
            // Terminator, and sometimes one stray byte after it.
            EXPECT_EQ((*bytes)[2 + textBytes], 0) << id;
            EXPECT_EQ((*bytes)[3 + textBytes], 0) << id;
            EXPECT_LE(bytes->size(), 5 + textBytes) << id;
            withStrayByte += bytes->size() == 5 + textBytes;
        }
    }
    // At least one embedded resource must carry the stray byte, so the decoder's handling of it is
    // exercised on real data and not only on the hand-made cases below.
    EXPECT_GT(withStrayByte, 0);
}

TEST(ResourcesCatalogueTest, LicenceHasHeadingAndTenClausesAndASecondCopyOfTheSecond) {
    const char16_t* numerals[] = {u"I.",  u"II.",  u"III.",  u"IV.", u"V.",
                                  u"VI.", u"VII.", u"VIII.", u"IX.", u"X."};
    // The heading is id 140, and the ten clauses are ids 149 to 158 in order.
    EXPECT_NE(MessageCatalogue::Text(140, nullptr).find(u"Quor"), std::u16string::npos);
    for (int i = 0; i < 10; ++i) {
        std::u16string clause = MessageCatalogue::Text(149 + i, nullptr);
        // rfind with position 0 can only match at the start, so this is a starts-with test: each
        // clause opens with its numeral and a space.
        EXPECT_EQ(clause.rfind(std::u16string(numerals[i]) + u" ", 0), 0u) << 149 + i;
        // Each clause ends with an empty line, that is, two CR LF pairs.
        EXPECT_EQ(clause.substr(clause.size() - 4), u"\r\n\r\n") << 149 + i;
        // Every line break is CR LF.
        for (size_t k = 0; k < clause.size(); ++k) {
            // At the last index compare sees only one character, so a CR that ends the clause
            // counts as a bare CR.
            const bool crlf = clause.compare(k, 2, u"\r\n") == 0;
            if (clause[k] == u'\r') {
                EXPECT_TRUE(crlf) << 149 + i;
            } else if (clause[k] == u'\n') {
                EXPECT_TRUE(k > 0 && clause[k - 1] == u'\r') << 149 + i;
            }
        }
    }
    // Id 362 is a second copy of the second clause, id 150, and must stay identical to it.
    EXPECT_EQ(MessageCatalogue::Text(362, nullptr), MessageCatalogue::Text(150, nullptr));
}

TEST(ResourcesCatalogueTest, DecodeStopsAtTerminatorOrEndAndNeverShowsTheStrayByte) {
    // Each case is a raw resource and its decoded text. Decoding skips the two mark bytes, takes
    // byte pairs low byte first, and stops at the first all-zero pair or at the end. It ignores a
    // trailing odd byte and everything after the terminator, and yields empty text for a resource
    // of two bytes or fewer.
    const std::vector<std::pair<std::vector<unsigned char>, std::u16string>> cases = {
        {Bytes({0xFF, 0xFE, 'A', 0, 'B', 0, 0, 0}), u"AB"},
        {Bytes({0xFF, 0xFE, 'A', 0, 0, 0, 'Z'}), u"A"},     // stray byte after the terminator
        {Bytes({0xFF, 0xFE, 'A', 0, 0, 0, 'Z', 0}), u"A"},  // a whole character after it
        {Bytes({0xFF, 0xFE, 'A', 0, 'B', 0}), u"AB"},       // no terminator
        {Bytes({0xFF, 0xFE, 'A', 0, 'B'}), u"A"},           // odd last byte is no character
        {Bytes({0xFF, 0xFE, 0xAC, 0x20, 0x0D, 0, 0x0A, 0}), u"\u20AC\r\n"},
        {Bytes({0xFF, 0xFE, 0, 0, 'X', 0}), u""},
        {Bytes({0xFF, 0xFE}), u""},
        {Bytes({0xFF}), u""},
        {Bytes({}), u""},
    };
    for (const auto& [bytes, text] : cases) {
        // An exact-size copy, so reading past the end shows under the address sanitizer.
        std::vector<unsigned char> exact(bytes);
        EXPECT_EQ(DecodeMessageResource(ResourceBytes(exact)), text) << bytes.size();
    }
}

TEST(ResourcesCatalogueTest, StringTableEntries) {
    EXPECT_EQ(MessageCatalogue::StringTable(103), u"Windows sockets initialization failed.");
    EXPECT_EQ(MessageCatalogue::StringTable(123), u"Error");
    EXPECT_EQ(MessageCatalogue::StringTable(124), u"Not found the upgrade file. ");
    EXPECT_EQ(MessageCatalogue::StringTable(128), u"1.11");
    EXPECT_EQ(MessageCatalogue::StringTable(138), u"");
}

TEST(ResourcesCatalogueTest, MissingMessageShowsTheCatalogueBoxEachTimeAndGivesEmptyText) {
    RecordingWindowHost host;
    // A missing id with an owner shows a box on every call, not only the first, and still returns
    // empty text.
    EXPECT_EQ(MessageCatalogue::Text(9999, &host), u"");
    EXPECT_EQ(MessageCatalogue::Text(9999, &host), u"");
    EXPECT_EQ(MessageCatalogue::Text(9999, nullptr), u"");  // no owner: no box
    auto boxes = host.Boxes();
    // Two boxes come from the two calls with an owner; the call with a null owner added none.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        // The box text and caption are string table entries 124 and 123, exactly as StringTable
        // returns them, trailing space included.
        EXPECT_EQ(box.text, u"Not found the upgrade file. ");
        EXPECT_EQ(box.caption, u"Error");
        EXPECT_EQ(box.buttons, BoxButtons::Ok);
        EXPECT_EQ(box.icon, BoxIcon::Stop);
    }
    // A message that exists adds no box.
    EXPECT_EQ(MessageCatalogue::Text(203, &host), u"Information");
    EXPECT_EQ(host.Boxes().size(), 2u);
}

TEST(ResourcesCatalogueTest, ModelNamesSplitAtCrLf) {
    // Names are split at each CR LF, so a trailing CR LF leaves an empty last name, and a lone CR
    // at the very end also ends a name. At most ten names are kept, so the twelve-line case loses
    // its last two.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"ZEB-QK420\r\n", {"ZEB-QK420", ""}},
        {"ZEB-QK420", {"ZEB-QK420"}},
        {"A\r\nB\r\n", {"A", "B", ""}},
        {"A\r", {"A", ""}},  // CR at the very end: no read past the buffer
        {"A\r\n\r\nB", {"A", "", "B"}},
        {"", {""}},
        {"A\0B\r\n", {"A"}},
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    };
    for (const auto& [text, names] : cases) {
        auto exact = Bytes(text);
        EXPECT_EQ(SplitModelNames(ResourceBytes(exact)), names) << text;
    }
    RecordingWindowHost host;
    // The embedded list holds one model name, followed by the empty name its trailing CR LF
    // produces; loading it shows no box.
    EXPECT_EQ(MessageCatalogue::LoadModelNames(&host), (std::vector<std::string>{"ZEB-QK420", ""}));
    EXPECT_TRUE(host.Boxes().empty());
}

TEST(ResourcesCatalogueTest, VariantKeysLoseTrailingBlanksAndMissingLinesAreEmpty) {
    using Keys = std::array<std::u16string, 5>;
    // There are always five keys. Lines are split at CR LF, trailing blanks and tabs are cut but
    // leading ones kept, lines past the fifth are dropped, missing lines stay empty, and the bytes
    // are read as UTF-8 into UTF-16.
    const std::vector<std::pair<std::string, Keys>> cases = {
        {" \r\n \r\n \r\n \r\n ", Keys{}},
        {"", Keys{}},
        {"K1 \r\nK2\t\r\n", Keys{u"K1", u"K2", u"", u"", u""}},
        {"a\r\nb\r\nc\r\nd\r\ne\r\nf", Keys{u"a", u"b", u"c", u"d", u"e"}},
        {"  X  \r\n\r\nZ", Keys{u"  X", u"", u"Z", u"", u""}},
        {"Caf\xC3\xA9", Keys{u"Caf\u00E9", u"", u"", u"", u""}},
    };
    for (const auto& [text, keys] : cases) {
        auto exact = Bytes(text);
        EXPECT_EQ(SplitVariantKeys(ResourceBytes(exact)), keys) << text;
    }
    RecordingWindowHost host;
    // The embedded keys are all empty, so SelectVariant picks variant 0 with them for any document
    // type.
    EXPECT_EQ(MessageCatalogue::LoadVariantKeys(&host), Keys{});
    EXPECT_TRUE(host.Boxes().empty());
}

TEST(ResourcesCatalogueTest, MissingDataResourceShowsOneBoxAndLeavesDataEmpty) {
    ResourceOverride resources;
    // Hiding these two ids makes both the model name load and the variant key load fail.
    resources.Hide("BIN", 146);
    resources.Hide("BIN", 353);
    RecordingWindowHost host;
    EXPECT_TRUE(MessageCatalogue::LoadModelNames(&host).empty());
    EXPECT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(MessageCatalogue::LoadVariantKeys(&host), (std::array<std::u16string, 5>{}));
    auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        // A missing data resource gives a different box text from a missing message, and each
        // failed load adds one box.
        EXPECT_EQ(box.text, u"Cannot find the upgrade file.");
        EXPECT_EQ(box.caption, u"Error");
        EXPECT_EQ(box.buttons, BoxButtons::Ok);
        EXPECT_EQ(box.icon, BoxIcon::Stop);
    }
}

TEST(ResourcesCatalogueTest, FirmwareImagesLoadOnlyForKeysAndStopAtTheFirstMissingOne) {
    RecordingWindowHost host;
    const auto embedded = FindEmbeddedResource("BIN", 143);
    ASSERT_TRUE(embedded);

    // With all keys empty only image 0 is wanted; the other four stay null and no box appears.
    auto images = MessageCatalogue::LoadFirmwareImages({}, &host);
    EXPECT_EQ(images[0].data, embedded->data());  // points into the executable, no copy
    EXPECT_EQ(images[0].size, embedded->size());
    for (int i = 1; i < 5; ++i) EXPECT_EQ(images[i].data, nullptr) << i;
    EXPECT_TRUE(host.Boxes().empty());

    // Keys name variants 1 and 3 but this build carries only image 0: one box, image 0 kept.
    images = MessageCatalogue::LoadFirmwareImages({u"", u"A", u"", u"B", u""}, &host);
    EXPECT_EQ(images[0].data, embedded->data());
    // Image 1 is missing, so loading stops there and image 3 is never tried, which is why only one
    // box appears.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(images[i].size, 0u) << i;
    auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Cannot find the upgrade file.");
    EXPECT_EQ(boxes[0].caption, u"Error");
    EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);

    ResourceOverride resources;
    // Image 2 is served from the eleven replacement bytes and loads without a box, since its key
    // is set and no earlier wanted image is missing.
    resources.Replace("BIN", 145, Bytes("variant two"));
    images = MessageCatalogue::LoadFirmwareImages({u"", u"", u"T", u"", u""}, &host);
    EXPECT_EQ(images[2].size, 11u);
    EXPECT_EQ(host.Boxes().size(), 1u);
    // Hiding image 0 stops the load at once, so the available image 2 is not loaded either, and a
    // second box appears.
    resources.Hide("BIN", 143);
    images = MessageCatalogue::LoadFirmwareImages({u"", u"", u"T", u"", u""}, &host);
    EXPECT_EQ(images[0].data, nullptr);
    EXPECT_EQ(images[2].data, nullptr);  // nothing after the first missing image
    EXPECT_EQ(host.Boxes().size(), 2u);
}

TEST(ResourcesCatalogueTest, SelectVariantTakesTheFirstExactMatchElseZero) {
    using Keys = std::array<std::u16string, 5>;
    const struct {
        Keys keys;
        std::u16string docType;
        int index;
    } cases[] = {
        {Keys{}, u"", 0},
        {Keys{}, u"SNC", 0},
        {Keys{u"", u"A", u"B", u"", u""}, u"B", 2},
        {Keys{u"", u"A", u"B", u"", u""}, u"b", 0},  // case-sensitive
        {Keys{u"", u"A", u"", u"A", u""}, u"A", 1},  // first match wins
        {Keys{u"X", u"", u"", u"", u""}, u"", 0},    // empty keys of later variants never match
        {Keys{u"X", u"Y", u"", u"", u""}, u"X", 0},
    };
    // The result is the first index whose key equals the document type exactly, case included, or
    // 0 when no key does.
    for (const auto& c : cases)
        EXPECT_EQ(MessageCatalogue::SelectVariant(c.keys, c.docType), c.index)
            << std::string(c.docType.begin(), c.docType.end());
}

TEST(ResourcesCatalogueTest, VersionBlockAndLabel) {
    // The label is 'ver' followed by the image version, 1.11 here, and then the special build
    // text, which is empty in this build.
    EXPECT_EQ(MessageCatalogue::VersionLabel(), "ver1.11");
    EXPECT_EQ(MessageCatalogue::VersionLabel().substr(3), "1.11");  // as the result page quotes it
    EXPECT_EQ(MessageCatalogue::FileDescription(), u"Quor ZEB-QK420 firmware upgrade tool");
    EXPECT_EQ(MessageCatalogue::FileVersion(), "2.0.2.1");
    EXPECT_EQ(MessageCatalogue::SpecialBuild(), "");

    ResourceOverride resources;
    // The version resource is read as key=value lines; a SpecialBuild of b7 appends b7 to the
    // label while the image version part stays.
    resources.Replace("VERSION", 1, Bytes("FileVersion=2.0.2.1\nSpecialBuild=b7\n"));
    EXPECT_EQ(MessageCatalogue::VersionLabel(), "ver1.11b7");
}

}  // namespace
}  // namespace quor
