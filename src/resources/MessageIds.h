#pragma once

// The numbers of the embedded texts (src/resources/catalogue.txt), by what each text is for.
// Every caller names a text here instead of writing its number; MessageCatalogue::Text takes
// the `msg` ids, MessageCatalogue::StringTable the `str` ones. The status words of the batch
// list, the single-camera page and the upgrade log are numbered by status in UpgradeStatus.cpp.
namespace quor::msg {

// ---- Frame, pages and dialogs -----------------------------------------------------------------
constexpr int kPrecautions = 134;  // the operating precautions (precautions page)
constexpr int kLicenceHead = 140;  // the licence agreement: 140, then 149 to 158
constexpr int kLicenceFirstBlock = 149;
constexpr int kLicenceLastBlock = 158;
constexpr int kNextButton = 159;           // "&Next >"
constexpr int kBackButton = 162;           // "< &Back"
constexpr int kCancelButton = 165;         // "Cancel"
constexpr int kModeExplanation = 168;      // the mode page's explanation
constexpr int kAgree = 170;                // "&Agree"
constexpr int kNotAgree = 171;             // "N&ot agree"
constexpr int kUpgradeModeGroup = 178;     // "&Upgrade mode"
constexpr int kAutomaticMode = 179;        // "Automatic mode"
constexpr int kManualMode = 180;           // "Manual mode"
constexpr int kFinishButton = 194;         // "&Finish" (after a manual upgrade)
constexpr int kRetryButton = 195;          // "&Re-try"
constexpr int kTargetInformation = 218;    // "Target information"
constexpr int kIpAddressLabel = 219;       // "IP address"
constexpr int kCurrentVersionLabel = 236;  // "Current version"
constexpr int kVersionInformation = 237;   // "Version information"
constexpr int kNewVersionLabel = 238;      // "New version"
constexpr int kUpgradeButton = 266;        // "&Upgrade"
constexpr int kAbortButton = 267;          // "&Abort"
constexpr int kBatchFinishButton = 268;    // "&Finish" (after a batch)

// ---- Questions, information and errors --------------------------------------------------------
constexpr int kInputIpAddress = 120;         // "Input the correct IP address of the target camera."
constexpr int kCannotFindUpgradeFile = 138;  // "Cannot find the upgrade file."
constexpr int kErrorCaption = 139;           // "Error"
constexpr int kUpgradeInProgress = 200;      // "Version up is in progress. Do not turn off ..."
constexpr int kInformationCaption = 203;     // "Information"
constexpr int kVersionUpError = 206;         // "Version up error."
constexpr int kProceedQuestion = 209;        // "Proceed to the firmware upgrade?"
constexpr int kCannotFindCamera = 212;       // "Cannot find the camera. (The camera may be ...)"
constexpr int kUpgradeSucceeded = 222;       // "Firmware program was successfully updated ..."
constexpr int kNetworkError = 225;           // "Network error occurred.\r\nPlease retry ..."
constexpr int kTargetVersionIs = 234;        // "Target camera version is \""
constexpr int kTargetVersionEnd = 235;       // "\"."
constexpr int kQuitQuestion = 248;           // "Quit the firmware upgrade?"
constexpr int kRemoveCameraQuestion = 253;   // "Would you like to remove this camera?"
constexpr int kListMixedSeparators = 305;    // "Invalid format." (a list mixes separators)
constexpr int kListBadCharacter = 306;       // "Invalid format." (a character no list holds)
constexpr int kListBadLine = 307;            // "Invalid address or port number.\r\n%s"
constexpr int kInputNameAndPassword = 308;   // "Input the correct name and password."
constexpr int kInputPort = 310;              // "Input the correct port No. of the target camera."

// ---- String table -----------------------------------------------------------------------------
constexpr int kStrErrorCaption = 123;         // "Error"
constexpr int kStrUpgradeFileNotFound = 124;  // "Not found the upgrade file. "
constexpr int kStrImageVersion = 128;         // the version of the embedded firmware: "1.11"

}  // namespace quor::msg
