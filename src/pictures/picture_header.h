#pragma once

// Reads a picture's kind and size in pixels from its first bytes, without decoding it: JPEG
// (the frame header SOF0-SOF15, reached by skipping every segment before it by its length, so a
// thumbnail inside an EXIF block is never taken for the picture), PNG (IHDR, its checksum
// checked), GIF (logical screen), WebP (VP8, VP8L, VP8X), AVIF and HEIF (the `ispe` property of
// the primary item), BMP and SVG (width/height or viewBox of the root element).

#include <cstdint>
#include <string_view>

#include "pictures/picture_facts.h"

namespace vantrel::pictures {

enum class HeaderState : std::uint8_t {
    NeedMore,    // the bytes end before the header does: more from `needFrom` on may tell
    Found,       // type, width and height are known
    Unknown,     // a picture of this type (or maybe a picture) whose size cannot be read here
    NotPicture,  // the bytes are no picture of a known kind (HTML, text, anything else)
};

struct HeaderResult {
    HeaderState state = HeaderState::NeedMore;
    PictureType type = PictureType::Unknown;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // With NeedMore: the offset in the file of the first byte still needed. It may lie past the
    // bytes given (a JPEG segment too long to be read whole), so a reader can ask for the bytes
    // from there on instead of everything before them.
    std::uint64_t needFrom = 0;
};

// `bytes` are the picture's bytes from offset 0.
HeaderResult ParsePictureHeader(std::string_view bytes);

// Goes on with a JPEG whose earlier segments were skipped: `bytes` start at file offset `offset`,
// which is where a NeedMore of a JPEG pointed (a segment's marker, at 2 or later).
HeaderResult ContinueJpegHeader(std::string_view bytes, std::uint64_t offset);

}  // namespace vantrel::pictures
