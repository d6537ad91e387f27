#include "download/sniff.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "download/response_block.h"
#include "text/ascii.h"

namespace vantrel::download {

namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Whether an ISO base media file names one of `wanted` among its major or compatible brands.
bool HasBrand(std::string_view bytes, std::initializer_list<std::string_view> wanted) {
    if (bytes.size() < 16 || bytes.substr(4, 4) != "ftyp") return false;
    const std::size_t boxSize = BigEndian32(bytes, 0);
    const std::size_t end =
        boxSize < 16 || boxSize > bytes.size() ? std::min<std::size_t>(bytes.size(), 64) : boxSize;
    for (std::size_t at = 8; at + 4 <= end; at += 4) {
        if (at == 12) continue;  // the minor version
        const std::string_view brand = bytes.substr(at, 4);
        for (const std::string_view w : wanted) {
            if (brand == w) return true;
        }
    }
    return false;
}

// Text that opens with an XML declaration, a comment, a doctype or the <svg> element itself, and
// holds an <svg> element early on.
bool IsSvg(std::string_view bytes) {
    std::string_view head = bytes.substr(0, 4096);
    if (StartsWith(head, "\xEF\xBB\xBF")) head.remove_prefix(3);
    head = text::TrimAscii(head, " \t\r\n");
    if (head.empty() || head.front() != '<') return false;
    return head.find("<svg") != std::string_view::npos;
}

}  // namespace

std::string_view SignatureExtension(std::string_view bytes) {
    if (StartsWith(bytes, "\xFF\xD8\xFF")) return ".jpg";
    if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return ".png";
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return ".gif";
    if (bytes.size() >= 12 && StartsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP")
        return ".webp";
    // AVIF files name the general HEIF brand too: AVIF is told first.
    if (HasBrand(bytes, {"avif", "avis"})) return ".avif";
    if (HasBrand(bytes, {"heic", "heix", "hevc", "hevx", "heim", "heis"})) return ".heic";
    if (HasBrand(bytes, {"mif1", "msf1"})) return ".heif";
    if (StartsWith(bytes, std::string_view("II*\0", 4)) ||
        StartsWith(bytes, std::string_view("MM\0*", 4))) {
        return ".tif";
    }
    // JPEG XL: a bare codestream, or the container's signature box.
    if (StartsWith(bytes, "\xFF\x0A") ||
        StartsWith(bytes, std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12))) {
        return ".jxl";
    }
    // "BM", then the file size and a header size that real bitmaps use.
    if (bytes.size() >= 26 && StartsWith(bytes, "BM") && bytes[6] == 0 && bytes[7] == 0 &&
        bytes[8] == 0 && bytes[9] == 0) {
        return ".bmp";
    }
    if (IsSvg(bytes)) return ".svg";
    return {};
}

std::string_view ContentTypeExtension(std::string_view contentType) {
    std::string_view type = contentType.substr(0, contentType.find(';'));
    type = text::TrimAscii(type);
    struct Known {
        std::string_view type;
        std::string_view extension;
    };
    static constexpr Known kKnown[] = {
        {"image/jpeg", ".jpg"},  {"image/jpg", ".jpg"},      {"image/pjpeg", ".jpg"},
        {"image/png", ".png"},   {"image/apng", ".png"},     {"image/gif", ".gif"},
        {"image/webp", ".webp"}, {"image/avif", ".avif"},    {"image/bmp", ".bmp"},
        {"image/x-bmp", ".bmp"}, {"image/x-ms-bmp", ".bmp"}, {"image/svg+xml", ".svg"},
        {"image/heic", ".heic"}, {"image/heif", ".heif"},    {"image/tiff", ".tif"},
        {"image/jxl", ".jxl"},
    };
    for (const Known& known : kKnown) {
        if (text::EqualsIgnoreCase(type, known.type)) return known.extension;
    }
    return {};
}

std::string_view LastContentType(std::string_view rawHeaders) {
    std::string_view found;
    for (const std::string_view line : LastResponseBlock(rawHeaders).headerLines) {
        if (text::StartsWithIgnoreCase(line, "content-type:")) {
            found = text::TrimAscii(line.substr(13));
        }
    }
    return found;
}

std::string_view PictureExtension(std::string_view bytes, std::string_view rawHeaders) {
    std::string_view extension = SignatureExtension(bytes);
    if (extension.empty()) extension = ContentTypeExtension(LastContentType(rawHeaders));
    return extension.empty() ? std::string_view(".jpg") : extension;
}

bool IsWebPage(std::string_view contentType, std::string_view body) {
    // A script that sends a picture often keeps its language's default type, text/html; a
    // browser shows the picture all the same, and no page begins with a picture's signature. An
    // SVG is text that a page may hold, so only the binary kinds count here.
    const std::string_view signature = SignatureExtension(body.substr(0, kSniffBytes));
    if (!signature.empty() && signature != ".svg") return false;
    const std::string_view type = text::TrimAscii(contentType.substr(0, contentType.find(';')));
    if (type.size() == 9 && text::StartsWithIgnoreCase(type, "text/html")) return true;

    // A document begins within its first bytes; a picture is never searched through.
    std::string_view start = body.substr(0, kSniffBytes);
    if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
    start = text::TrimAscii(start, " \t\r\n\f");
    // The tag name must end where it does in a document: "<htmlx" is no HTML.
    const auto tagStarts = [start](std::string_view tag) {
        if (!text::StartsWithIgnoreCase(start, tag)) return false;
        if (start.size() == tag.size()) return true;
        const char next = start[tag.size()];
        return next == '>' || next == ' ' || next == '\t' || next == '\r' || next == '\n' ||
               next == '\f' || next == '/';
    };
    return tagStarts("<!doctype html") || tagStarts("<html");
}

}  // namespace vantrel::download
