#pragma once

namespace quor {

// What the user chose for a camera's own settings during its upgrade, under one pair of names
// in every layer: `retain` saves them before the upgrade and writes them back after it;
// `keepBackup` (only with `retain`) keeps the saved file once they are back, where it is
// otherwise removed.
struct SettingsChoice {
    bool retain = false;
    bool keepBackup = false;
};

}  // namespace quor
