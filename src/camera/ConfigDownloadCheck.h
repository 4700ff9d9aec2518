#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quor {

// The check of a camera's configuration file as its chunks arrive. A chunk that holds the text
// "<HTML>" (case counts; also when the text is split between two chunks) means the camera sent
// a web page, a login or error page, instead of its settings; and more than kMaxBytes is no
// configuration file either. Pure: it only looks at the bytes it is fed.
class ConfigDownloadCheck {
  public:
    enum class Verdict {
        Accept,    // the chunk belongs to the file
        WebPage,   // "<HTML>" seen: the download has failed
        TooLarge,  // the file would grow past kMaxBytes: the download has failed
    };
    static constexpr uint64_t kMaxBytes = 4 * 1024 * 1024;

    // Looks at the next chunk. Once a chunk is refused, every later one is refused the same way.
    Verdict Feed(std::string_view chunk);
    // Bytes accepted so far.
    uint64_t Total() const { return total_; }

  private:
    static constexpr size_t kCarry = 5;  // "<HTML>" less one character
    std::string carry_;                  // the last bytes accepted, to see a split marker
    uint64_t total_ = 0;
    Verdict verdict_ = Verdict::Accept;
};

}  // namespace quor
