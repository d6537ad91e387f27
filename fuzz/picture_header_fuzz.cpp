// Reading a picture's size from its first bytes, on any bytes at all: never a read past them,
// never a size of 0, and a reader that stops early never learns anything that the whole bytes
// contradict: a cut that gives an answer gives the answer of the whole.
//
// Input: option byte (where to cut: its value in 256ths of the length), then the raw bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "pictures/picture_header.h"

namespace {

using vantrel::fuzz::Check;
using namespace vantrel::pictures;

bool Same(const HeaderResult& a, const HeaderResult& b) {
    return a.state == b.state && a.type == b.type && a.width == b.width && a.height == b.height;
}

void CheckResult(const HeaderResult& r, std::string_view bytes) {
    if (r.state == HeaderState::Found) {
        Check(r.width > 0 && r.height > 0, "a size found has no side of 0", bytes);
        Check(r.type != PictureType::Unknown, "a size found belongs to a type", bytes);
    } else {
        Check(r.width == 0 && r.height == 0, "only a size found has sides", bytes);
    }
    if (r.state == HeaderState::NotPicture) {
        Check(r.type == PictureType::Unknown, "no picture has no type", bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::Input input(data, size);
    const std::string bytes(input.Rest());
    const std::size_t cut = bytes.size() * (size > 0 ? data[0] : 0) / 256;

    const HeaderResult whole = ParsePictureHeader(bytes);
    CheckResult(whole, bytes);
    // A copy of exactly the cut length, so that AddressSanitizer sees any read past it.
    const std::string prefix = bytes.substr(0, cut);
    const HeaderResult part = ParsePictureHeader(prefix);
    CheckResult(part, prefix);
    if (part.state != HeaderState::NeedMore) {
        Check(Same(part, whole), "what a cut tells, the whole tells too", bytes);
    }
    // Only past the start of a JPEG (its SOI and the marker after it seen) is it read on.
    if (part.state == HeaderState::NeedMore && part.type == PictureType::Jpeg &&
        part.needFrom >= 2 && part.needFrom <= bytes.size()) {
        // Going on from where a cut JPEG pointed ends as reading it whole does.
        const std::string rest = bytes.substr(part.needFrom);
        const HeaderResult next = ContinueJpegHeader(rest, part.needFrom);
        CheckResult(next, rest);
        Check(Same(next, whole) || next.state == HeaderState::NeedMore,
              "a JPEG read on from a segment gives the size read whole", bytes);
    }
    return 0;
}
