/*
 * Wraps getenv, copying a set variable's text into an owned string.
 */
#include "platform/Env.h"

#include <cstdlib>

namespace quor {

std::optional<std::string> GetEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace quor
