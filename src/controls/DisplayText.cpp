/*
 * Turns UTF-16 texts, given directly or by catalogue id, into QStrings with CR LF line ends made
 * single line feeds.
 */
#include "controls/DisplayText.h"

#include "resources/MessageCatalogue.h"

namespace quor {

QString DisplayText(const std::u16string& text) {
    return QString::fromStdU16String(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString DisplayText(int messageId, WindowHost* owner) {
    return DisplayText(MessageCatalogue::Text(messageId, owner));
}

}  // namespace quor
