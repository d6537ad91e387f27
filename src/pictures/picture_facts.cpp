/*
 * Names the picture kinds through one table that is read both ways. It also decides whether known
 * sizes fall under the user's limits and formats sizes for display.
 */
#include "pictures/picture_facts.h"

#include <array>
#include <cstdio>
#include <utility>

namespace vantrel::pictures {

namespace {

constexpr std::array<std::pair<PictureType, std::string_view>, 8> kNames = {{
    {PictureType::Jpeg, "JPEG"},
    {PictureType::Png, "PNG"},
    {PictureType::Gif, "GIF"},
    {PictureType::Webp, "WebP"},
    {PictureType::Avif, "AVIF"},
    {PictureType::Heif, "HEIF"},
    {PictureType::Bmp, "BMP"},
    {PictureType::Svg, "SVG"},
}};

}  // namespace

std::string_view PictureTypeName(PictureType type) {
    for (const auto& [each, name] : kNames) {
        if (each == type) return name;
    }
    return {};
}

PictureType PictureTypeFromName(std::string_view name) {
    for (const auto& [each, known] : kNames) {
        if (known == name) return each;
    }
    return PictureType::Unknown;
}

bool BelowLimits(const PictureFacts& facts, const SizeLimits& limits) {
    if (limits.minWidth > 0 && facts.width > 0 && facts.width < limits.minWidth) return true;
    if (limits.minHeight > 0 && facts.height > 0 && facts.height < limits.minHeight) return true;
    // A limit of 0 is off, and an unknown fact (0 pixels, -1 bytes) never counts: with minWidth
    // 400 and width 0 the picture stays.
    return limits.minBytes > 0 && facts.bytes >= 0 && facts.bytes < limits.minBytes;
}

std::string DimensionsText(const PictureFacts& facts) {
    if (!facts.HasDimensions()) return {};
    return std::to_string(facts.width) + "×" + std::to_string(facts.height);
}

std::string ByteSizeText(std::int64_t bytes) {
    if (bytes < 0) return {};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    // Rounds to the nearest KB: 1535 bytes gives (1535+512)/1024 = 1 KB, and 1536 gives 2 KB;
    // 1048575 bytes still gives 1024 KB here.
    if (bytes < 1024 * 1024) return std::to_string((bytes + 512) / 1024) + " KB";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

}  // namespace vantrel::pictures
