// Any progress stream a camera sends after the upload, arriving in reads of any size: the
// accumulated area stays within its bounds and the progress on its scale, whatever the bytes.
// The first bytes of the input choose where the stream is split into reads.

#include <cstddef>
#include <cstdint>
#include <string>

#include "camera/CameraReplyParsing.h"
#include "camera/ProgressControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Split sizes: cycled from the first 8 bytes (1 to 64 bytes per read).
    const size_t header = size < 10 ? 1 : 8;
    const uint8_t* splits = data;
    data += header;
    size -= header;

    quor::AtomicProgress progress;
    progress.SetPos(splits[0] % 2 == 0 ? 0 : 6313);
    quor::StreamProgress mapping;
    std::string area;
    size_t offset = 0;
    for (size_t read = 0; offset < size; ++read) {
        size_t n = 1 + splits[read % header] % 64;
        if (n > size - offset) n = size - offset;
        area.append(reinterpret_cast<const char*>(data) + offset, n);
        offset += n;
        int more = quor::ParseReplyStreamArea(area, mapping, progress);
        if (area.size() >= quor::kReplyAreaSize + 64) __builtin_trap();
        if (progress.GetPos() < 0 || progress.GetPos() > 10000) {
            __builtin_trap();
        }
        if (more == 0) break;
    }
    return 0;
}
