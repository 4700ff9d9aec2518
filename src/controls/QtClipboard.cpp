/*
 * Reads the desktop clipboard's plain text as UTF-16, or an empty string when no clipboard object
 * is available.
 */
#include "controls/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quor {

std::u16string QtClipboard::ReadText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return {};
    return clipboard->text().toStdU16String();
}

}  // namespace quor
