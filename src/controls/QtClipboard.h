#pragma once

#include <string>

#include "platform/WindowHost.h"

namespace quor {

// The desktop clipboard's plain text.
class QtClipboard : public ClipboardReader {
  public:
    std::u16string ReadText() override;
};

}  // namespace quor
