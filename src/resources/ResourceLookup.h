#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace quor {

// Bytes of one embedded resource; they live as long as the program.
using ResourceBytes = std::span<const unsigned char>;

// The resource of `type` ("BIN", "STRING", "VERSION", ...) and numeric `id` compiled into the
// executable, or nothing when there is none.
std::optional<ResourceBytes> FindResource(std::string_view type, int id);

// Tests only: replaces the lookup behind FindResource, so a test can hide or swap a resource;
// an empty function restores the embedded data. Install before the code under test runs.
using ResourceFinder = std::function<std::optional<ResourceBytes>(std::string_view type, int id)>;
void SetResourceFinderForTesting(ResourceFinder finder);
// The embedded data itself, whatever finder is installed.
std::optional<ResourceBytes> FindEmbeddedResource(std::string_view type, int id);

}  // namespace quor
