// The pictures of one match load: one surface per file, shared by every
// sprite that shows it, and the memory the load's pictures may take.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "runtime/utf8.h"
#include "runtime/video/surface.h"

namespace hk {

// What a match's pictures may take while it loads. A picture is counted
// before anything is allocated for it: the surface it keeps for the match,
// and what its decoding needs while it runs. A picture that would pass the
// budget is refused by name.
class PictureBudget {
 public:
  static constexpr long long kBytes = 512LL << 20;

  // Counts a picture of `width` x `height` about to be decoded, needing
  // `workBytesPerPixel` while it decodes and keeping a 16-bit surface.
  // Throws std::runtime_error naming `hostPath` when the budget would pass.
  void Charge(const std::string& hostPath, long long width, long long height, long long workBytesPerPixel) {
    const long long pixels = std::max(0LL, width) * std::max(0LL, height);
    const long long kept = pixels * 2;
    if (kept_ + kept + pixels * workBytesPerPixel > kBytes)
      throw std::runtime_error("Cannot load picture \"" + Printable(hostPath, kQuotedPathChars) + "\": with it the match would need " +
                               std::to_string((kept_ + kept + pixels * workBytesPerPixel + (1 << 20) - 1) >> 20) +
                               " MB for its pictures, more than the " + std::to_string(kBytes >> 20) +
                               " MB a match may take");
    kept_ += kept;
  }
  long long Kept() const { return kept_; }

 private:
  long long kept_ = 0;
};

struct SpritePictures {
  // By file name and colour key.
  std::map<std::pair<std::string, TColor>, SurfaceRef> surfaces;
  PictureBudget budget;
};

}  // namespace hk
