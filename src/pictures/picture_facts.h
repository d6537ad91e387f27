#pragma once

// What is known about a picture before it is downloaded: its kind, its size in pixels and in
// bytes. The pixels come from the picture's first bytes (picture_header.h) or from the browser
// that showed it; the bytes from the answer's Content-Range or Content-Length.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::pictures {

enum class PictureType : std::uint8_t { Unknown, Jpeg, Png, Gif, Webp, Avif, Heif, Bmp, Svg };

enum class NotPicture : std::uint8_t {
    None,
    Status,   // an answer outside 200-299
    WebPage,  // a web page (a login or hotlink page)
    Empty,    // an answer without a byte
    Other,    // bytes of no picture kind, under a type that is no picture's
};

// "JPEG", "PNG", ... ; empty for Unknown.
std::string_view PictureTypeName(PictureType type);
// The type a name of PictureTypeName stands for; Unknown for any other text.
PictureType PictureTypeFromName(std::string_view name);

struct PictureFacts {
    std::uint32_t width = 0;  // pixels; 0 when not known
    std::uint32_t height = 0;
    std::int64_t bytes = -1;  // the whole picture's size; -1 when not known
    PictureType type = PictureType::Unknown;
    // Why the address holds no picture; None when it does or when that is not known.
    NotPicture notPicture = NotPicture::None;
    std::uint16_t status = 0;  // the answer's status, with NotPicture::Status
    // The facts are as complete as they will get: a probe answered (or the browser told them),
    // so nobody needs to ask the server again.
    bool settled = false;

    bool HasDimensions() const { return width > 0 && height > 0; }
    bool operator==(const PictureFacts&) const = default;
};

// The smallest picture the user wants; 0 leaves a limit out.
struct SizeLimits {
    std::uint32_t minWidth = 0;
    std::uint32_t minHeight = 0;
    std::int64_t minBytes = 0;

    bool Any() const { return minWidth > 0 || minHeight > 0 || minBytes > 0; }
};

// Whether facts that are known fall below a limit. What is not known never drops a picture.
bool BelowLimits(const PictureFacts& facts, const SizeLimits& limits);

// "1600×1200", empty without both sides; "245 KB" (1024 bytes a KB, "B" below one KB, "MB" from
// one MB on with one decimal), empty when unknown.
std::string DimensionsText(const PictureFacts& facts);
std::string ByteSizeText(std::int64_t bytes);

}  // namespace vantrel::pictures
