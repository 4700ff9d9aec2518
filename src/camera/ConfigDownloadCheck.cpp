/*
 * Each chunk gets a verdict that never changes once it is a refusal. The marker is sought in the
 * chunk and across the previous chunk's last five bytes, and the size limit is checked before the
 * chunk counts.
 */
#include "camera/ConfigDownloadCheck.h"

namespace quor {

ConfigDownloadCheck::Verdict ConfigDownloadCheck::Feed(std::string_view chunk) {
    if (verdict_ != Verdict::Accept) return verdict_;
    std::string window = carry_;
    window.append(chunk.substr(0, kCarry));
    if (window.find("<HTML>") != std::string::npos || chunk.find("<HTML>") != std::string::npos) {
        verdict_ = Verdict::WebPage;
    } else if (chunk.size() > kMaxBytes - total_) {
        verdict_ = Verdict::TooLarge;
    } else {
        total_ += chunk.size();
        carry_.append(chunk.substr(chunk.size() > kCarry ? chunk.size() - kCarry : 0));
        if (carry_.size() > kCarry) carry_.erase(0, carry_.size() - kCarry);
    }
    return verdict_;
}

}  // namespace quor
