#pragma once

#include <optional>
#include <string>

namespace quor {

// Value of an environment variable; nullopt when unset.
std::optional<std::string> GetEnv(const char* name);

}  // namespace quor
