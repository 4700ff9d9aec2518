/*
 * Looks resources up by type and number in the table the assembler file embeds, or through a
 * finder a test has installed. FindResource copies the shared finder under the mutex and calls it
 * after unlocking, so replacing the finder meanwhile cannot destroy it mid-call.
 */
#include "resources/ResourceLookup.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Laid out by the generated assembler file: one entry per resource, ended by a zero entry.
struct EmbeddedEntry {
    const char* type;
    uint64_t id;
    const unsigned char* data;
    uint64_t size;
};

}  // namespace

extern "C" const EmbeddedEntry quor_resource_table[];

namespace quor {
namespace {

std::mutex finderMutex;
std::shared_ptr<const ResourceFinder> finderOverride;

}  // namespace

std::optional<ResourceBytes> FindEmbeddedResource(std::string_view type, int id) {
    // Negative ids match nothing, which also keeps the unsigned comparison below from wrapping.
    if (id < 0) return std::nullopt;
    for (const EmbeddedEntry* e = quor_resource_table; e->type != nullptr; ++e) {
        if (e->id == static_cast<uint64_t>(id) && type == e->type)
            return ResourceBytes(e->data, static_cast<size_t>(e->size));
    }
    return std::nullopt;
}

std::optional<ResourceBytes> FindResource(std::string_view type, int id) {
    std::shared_ptr<const ResourceFinder> finder;
    {
        std::lock_guard lock(finderMutex);
        finder = finderOverride;
    }
    return finder ? (*finder)(type, id) : FindEmbeddedResource(type, id);
}

void SetResourceFinderForTesting(ResourceFinder finder) {
    std::lock_guard lock(finderMutex);
    finderOverride = finder ? std::make_shared<const ResourceFinder>(std::move(finder)) : nullptr;
}

}  // namespace quor
