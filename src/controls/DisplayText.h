#pragma once

#include <QString>
#include <string>

namespace quor {

class WindowHost;

// A text as a Qt widget shows it: CR LF line ends (as the message texts are written) become
// plain line feeds.
QString DisplayText(const std::u16string& text);
// The message catalogue's text by id, ready for display. `owner` shows the catalogue's box when
// the text is missing.
QString DisplayText(int messageId, WindowHost* owner);

}  // namespace quor
