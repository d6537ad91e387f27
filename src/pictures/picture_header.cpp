/*
 * Reads the first bytes of a download and tells the picture's kind and its size in pixels, or that
 * more bytes are needed, or that the size cannot be told, or that the bytes are no picture.
 * ParsePictureHeader picks a reader by the leading signature. JPEG segments are walked; PNG, GIF,
 * WebP and BMP sizes are read at fixed offsets; AVIF and HEIF boxes are searched for the primary
 * item's size; text is scanned for an SVG root tag. A NeedMore result carries an offset, and for
 * JPEG that offset lets ContinueJpegHeader resume the walk on bytes that start there, with
 * positions still counted from the picture's start.
 */
#include "pictures/picture_header.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace vantrel::pictures {

namespace {

using Bytes = std::string_view;

// Byte readers: each assumes the caller has checked that every byte it reads lies inside b.
std::uint32_t U8(Bytes b, std::size_t at) {
    return static_cast<unsigned char>(b[at]);
}
std::uint32_t Be16(Bytes b, std::size_t at) {
    return U8(b, at) << 8 | U8(b, at + 1);
}
std::uint32_t Be32(Bytes b, std::size_t at) {
    return Be16(b, at) << 16 | Be16(b, at + 2);
}
std::uint32_t Le16(Bytes b, std::size_t at) {
    return U8(b, at) | U8(b, at + 1) << 8;
}
std::uint32_t Le24(Bytes b, std::size_t at) {
    return Le16(b, at) | U8(b, at + 2) << 16;
}
std::uint32_t Le32(Bytes b, std::size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

// The last field is the offset handed back with NeedMore: most readers give how many bytes they
// have seen, while JPEG gives where its unfinished segment begins.
HeaderResult More(std::uint64_t from, PictureType type = PictureType::Unknown) {
    return {HeaderState::NeedMore, type, 0, 0, from};
}
HeaderResult Unknown(PictureType type) {
    return {HeaderState::Unknown, type, 0, 0, 0};
}
HeaderResult NoPicture() {
    return {HeaderState::NotPicture, PictureType::Unknown, 0, 0, 0};
}
// Sides of 0 are no size at all.
HeaderResult Sized(PictureType type, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return Unknown(type);
    return {HeaderState::Found, type, width, height, 0};
}

// Whether `bytes` begin with `signature`, or are a beginning of it (then more may tell).
enum class Match { No, Partly, Yes };
// Only the overlapping prefix is compared, so two agreeing bytes of a three-byte signature give
// Partly and a short read is not rejected too early.
Match Starts(Bytes bytes, Bytes signature) {
    const std::size_t n = std::min(bytes.size(), signature.size());
    if (bytes.substr(0, n) != signature.substr(0, n)) return Match::No;
    return n == signature.size() ? Match::Yes : Match::Partly;
}

// JPEG ----------------------------------------------------------------------------------------

bool IsFrameMarker(std::uint32_t m) {
    // Frame headers are the C0 to CF markers except C4, C8 and CC, which the JPEG standard uses
    // for segments other than frame headers.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Walks the segments from `pos`, a segment's marker, skipping each whole by its length: whatever
// an APP segment holds (an EXIF thumbnail with its own frame header) is never looked into.
HeaderResult WalkJpeg(Bytes b, std::size_t pos, std::uint64_t base) {
    const PictureType jpeg = PictureType::Jpeg;
    for (;;) {
        // Ran off the end between segments: the next read resumes at pos, counted from the
        // picture's start by adding base.
        if (pos >= b.size()) return More(base + pos, jpeg);
        const std::size_t markerStart = pos;
        if (U8(b, pos) != 0xFF) return Unknown(jpeg);
        while (pos < b.size() && U8(b, pos) == 0xFF) ++pos;  // fill bytes
        // Only fill bytes were left, so reading resumes at the marker's first byte and the marker
        // is then read whole.
        if (pos >= b.size()) return More(base + markerStart, jpeg);
        const std::uint32_t m = U8(b, pos++);
        // Markers without a length field stand alone; the loop goes on with the next byte, which
        // must begin another marker.
        if (m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7)) continue;  // no length
        // The image data, or its end, before any frame header: nothing to tell the size by.
        if (m == 0x00 || m == 0xD9 || m == 0xDA) return Unknown(jpeg);
        if (pos + 2 > b.size()) return More(base + markerStart, jpeg);
        // The length counts its own two bytes but not the marker, so pos + length lands on the
        // next marker; a length under 2 would not move past its own field.
        const std::uint32_t length = Be16(b, pos);
        if (length < 2) return Unknown(jpeg);
        if (IsFrameMarker(m)) {
            // Length, precision, height, width.
            if (length < 8) return Unknown(jpeg);
            if (pos + 7 > b.size()) return More(base + markerStart, jpeg);
            // After length (2) and precision (1), the height sits at pos+3 and the width at pos+5;
            // the arguments are swapped so that width comes first.
            return Sized(jpeg, Be16(b, pos + 5), Be16(b, pos + 3));
        }
        // A segment longer than the bytes at hand moves pos past b.size(), and the next turn asks
        // for bytes from there, so the rest of the segment is skipped rather than read.
        pos += length;
    }
}

// PNG -----------------------------------------------------------------------------------------

std::uint32_t Crc32(Bytes b) {
    // Built once on first use, the table holds each byte's step, so the loop below handles one
    // byte per lookup.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : b) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

HeaderResult Png(Bytes b) {
    const PictureType png = PictureType::Png;
    // Signature, IHDR's length and name, its 13 bytes and its checksum.
    if (b.size() < 33) return More(b.size(), png);
    // IHDR must come first and have length 13: its length is at 8, its name at 12, the width at 16
    // and the height at 20.
    if (Be32(b, 8) != 13 || b.substr(12, 4) != "IHDR") return Unknown(png);
    // A header whose checksum is wrong says nothing to rely on.
    if (Crc32(b.substr(12, 17)) != Be32(b, 29)) return Unknown(png);
    const std::uint32_t width = Be32(b, 16);
    const std::uint32_t height = Be32(b, 20);
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return Unknown(png);
    return Sized(png, width, height);
}

// WebP ----------------------------------------------------------------------------------------

HeaderResult Webp(Bytes b) {
    const PictureType webp = PictureType::Webp;
    // 20 bytes reach the first chunk's name at 12 and its length at 16; each variant then waits
    // for the bytes that hold its sides.
    if (b.size() < 20) return More(b.size(), webp);
    const Bytes chunk = b.substr(12, 4);
    if (chunk == "VP8 ") {
        if (b.size() < 30) return More(b.size(), webp);
        // A lossy frame's start code follows its 3-byte frame tag, at 23 to 25; the two 16-bit
        // sides come next, with their top two bits masked off.
        if (U8(b, 23) != 0x9D || U8(b, 24) != 0x01 || U8(b, 25) != 0x2A) return Unknown(webp);
        return Sized(webp, Le16(b, 26) & 0x3FFF, Le16(b, 28) & 0x3FFF);
    }
    if (chunk == "VP8L") {
        if (b.size() < 25) return More(b.size(), webp);
        if (U8(b, 20) != 0x2F) return Unknown(webp);
        // A lossless stream has its signature byte at 20, then 32 bits holding width-1 in the low
        // 14 bits and height-1 in the next 14; stored 1023 gives 1024.
        const std::uint32_t bits = Le32(b, 21);
        return Sized(webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk == "VP8X") {
        if (b.size() < 30) return More(b.size(), webp);
        // The extended header stores each side minus one in 24 bits, at 24 and 27, so a stored
        // 1599 gives 1600.
        return Sized(webp, Le24(b, 24) + 1, Le24(b, 27) + 1);
    }
    return Unknown(webp);
}

// BMP -----------------------------------------------------------------------------------------

HeaderResult Bmp(Bytes b) {
    const PictureType bmp = PictureType::Bmp;
    if (b.size() < 18) return More(b.size(), bmp);
    // The size of the info header, at 14, tells its layout: the 12-byte one has 16-bit sides at 18
    // and 20, and the others have signed 32-bit sides at 18 and 22.
    const std::uint32_t header = Le32(b, 14);
    if (header == 12) {
        if (b.size() < 22) return More(b.size(), bmp);
        return Sized(bmp, Le16(b, 18), Le16(b, 20));
    }
    // The other headers this format has had; anything else is some text beginning with "BM".
    if (header != 16 && header != 40 && header != 52 && header != 56 && header != 64 &&
        header != 108 && header != 124) {
        return NoPicture();
    }
    if (b.size() < 26) return More(b.size(), bmp);
    const auto width = static_cast<std::int32_t>(Le32(b, 18));
    const auto height = static_cast<std::int32_t>(Le32(b, 22));  // negative: rows top down
    // INT32_MIN has no positive counterpart and is kept out before negation; a negative height
    // only orders the rows, so -600 gives 600.
    if (width <= 0 || height == 0 || height == INT32_MIN) return Unknown(bmp);
    return Sized(bmp, static_cast<std::uint32_t>(width),
                 static_cast<std::uint32_t>(height < 0 ? -height : height));
}

// AVIF and HEIF -------------------------------------------------------------------------------

struct Box {
    Bytes type;
    std::size_t body = 0;  // where its contents begin
    std::size_t end = 0;   // where it ends; may lie past the bytes given
};

// The box at `pos`, within `limit`; none when its header does not fit or its size is impossible.
std::optional<Box> ReadBox(Bytes b, std::size_t pos, std::size_t limit) {
    // Checking pos + 8 against limit first keeps limit - pos below from wrapping.
    if (pos + 8 > b.size() || pos + 8 > limit) return std::nullopt;
    std::uint64_t size = Be32(b, pos);
    std::size_t header = 8;
    // A size of 1 means a 64-bit size follows the type, making the header 16 bytes; a size of 0
    // runs the box to limit.
    if (size == 1) {
        if (pos + 16 > b.size()) return std::nullopt;
        size = static_cast<std::uint64_t>(Be32(b, pos + 8)) << 32 | Be32(b, pos + 12);
        header = 16;
    } else if (size == 0) {
        size = limit - pos;  // to the end
    }
    // A size that does not cover its own header or runs past limit is refused, so a box never
    // crosses its parent's end; its end is not checked against b.
    if (size < header || size > limit - pos) return std::nullopt;
    return Box{b.substr(pos + 4, 4), pos + header, pos + static_cast<std::size_t>(size)};
}

struct Ispe {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The size of the primary item from the boxes inside `meta`, which are all in `b`.
std::optional<Ispe> PrimarySize(Bytes b, const Box& meta) {
    bool hasPrimary = false;
    std::uint32_t primary = 0;
    std::vector<std::optional<Ispe>> properties;  // ipco's, in order; index 1 is the first
    std::vector<std::uint32_t> primaryProperties;
    Bytes ipma;
    std::size_t ipmaEnd = 0;
    // Inner boxes are read with meta.end as limit; an unreadable one ends the scan, and what was
    // found up to then is used.
    for (std::size_t pos = meta.body + 4; pos < meta.end;) {  // meta is a full box
        const std::optional<Box> box = ReadBox(b, pos, meta.end);
        if (!box) break;
        // pitm: 4 bytes of version and flags, then the item number, 2 bytes for version 0 and 4
        // otherwise, so 6 or 8 bytes of body are needed.
        if (box->type == "pitm" && box->body + 6 <= box->end) {
            const bool narrow = U8(b, box->body) == 0;  // version 0: a 16-bit item number
            if (narrow || box->body + 8 <= box->end) {
                hasPrimary = true;
                primary = narrow ? Be16(b, box->body + 4) : Be32(b, box->body + 4);
            }
        } else if (box->type == "iprp") {
            for (std::size_t at = box->body; at < box->end;) {
                const std::optional<Box> inner = ReadBox(b, at, box->end);
                if (!inner) break;
                if (inner->type == "ipco") {
                    for (std::size_t p = inner->body; p < inner->end;) {
                        const std::optional<Box> property = ReadBox(b, p, inner->end);
                        if (!property) break;
                        std::optional<Ispe> size;
                        if (property->type == "ispe" && property->body + 12 <= property->end) {
                            size = Ispe{Be32(b, property->body + 4), Be32(b, property->body + 8)};
                        }
                        // Every property takes a slot, sized or not, so positions stay aligned
                        // with the 1-based indices that ipma uses.
                        properties.push_back(size);
                        p = property->end;
                    }
                } else if (inner->type == "ipma") {
                    // Only the last ipma found is kept, as a view of its body.
                    ipma = b.substr(inner->body, inner->end - inner->body);
                    ipmaEnd = ipma.size();
                }
                at = inner->end;
            }
        }
        pos = box->end;
    }
    // The ipma body has version and flags in 4 bytes, then an entry count at 4; each entry is an
    // item number, a count, and that many property indices.
    if (hasPrimary && ipma.size() >= 8) {
        const std::uint32_t version = U8(ipma, 0);
        const bool wide = (U8(ipma, 3) & 1) != 0;  // flags: 15-bit property indices
        const std::uint32_t entries = Be32(ipma, 4);
        std::size_t at = 8;
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::size_t idSize = version < 1 ? 2 : 4;
            // An entry that runs past the box's end stops the read, and the indices taken before
            // it are kept.
            if (at + idSize + 1 > ipmaEnd) break;
            const std::uint32_t item = idSize == 2 ? Be16(ipma, at) : Be32(ipma, at);
            at += idSize;
            const std::uint32_t count = U8(ipma, at++);
            const std::size_t each = wide ? 2 : 1;
            if (at + count * each > ipmaEnd) break;
            for (std::uint32_t k = 0; k < count; ++k, at += each) {
                // The top bit of each index marks the property as essential; masking it off leaves
                // a 7- or 15-bit index.
                const std::uint32_t index = wide ? Be16(ipma, at) & 0x7FFF : U8(ipma, at) & 0x7F;
                if (item == primary) primaryProperties.push_back(index);
            }
        }
    }
    // Index 0 names no property: index 3 picks properties[2]; among the primary's associations,
    // the first that holds a size wins.
    for (const std::uint32_t index : primaryProperties) {
        if (index >= 1 && index <= properties.size() && properties[index - 1]) {
            return properties[index - 1];
        }
    }
    // Without an association to go by, the first size given is the picture's.
    for (const std::optional<Ispe>& size : properties) {
        if (size) return size;
    }
    return std::nullopt;
}

bool IsBrand(Bytes brand, std::initializer_list<Bytes> brands) {
    for (const Bytes each : brands) {
        if (brand == each) return true;
    }
    return false;
}

HeaderResult Bmff(Bytes b) {
    // A box of 64-bit size has a 16-byte header: cut shorter, nothing can be told of it yet.
    if (b.size() < 16 && Be32(b, 0) == 1) return More(b.size());
    // SIZE_MAX as the limit lets the ftyp size exceed the bytes at hand; the checks that follow
    // compare its end with b.
    const std::optional<Box> ftyp = ReadBox(b, 0, SIZE_MAX);
    // An ftyp needs at least its major brand and minor version, 8 bytes.
    if (!ftyp || ftyp->body + 8 > ftyp->end) return NoPicture();
    if (ftyp->end > b.size()) return More(b.size());
    PictureType type = PictureType::Unknown;
    // The major brand is at body and the minor version after it is skipped, then compatible brands
    // follow every 4 bytes: hence a step of 8 from the first and 4 after that.
    for (std::size_t at = ftyp->body; at + 4 <= ftyp->end; at += at == ftyp->body ? 8 : 4) {
        const Bytes brand = b.substr(at, 4);
        // An AVIF brand wins wherever it appears; a HEIF brand sets the type only while none is
        // set yet.
        if (IsBrand(brand, {"avif", "avis"})) {
            type = PictureType::Avif;
        } else if (type == PictureType::Unknown &&
                   IsBrand(brand,
                           {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})) {
            type = PictureType::Heif;
        }
    }
    if (type == PictureType::Unknown) return NoPicture();  // a film or other media
    for (std::size_t pos = ftyp->end;;) {
        // 16 bytes cover the longest box header, so ReadBox never fails here only for lack of
        // bytes.
        if (pos + 16 > b.size()) return More(b.size(), type);
        const std::optional<Box> box = ReadBox(b, pos, SIZE_MAX);
        if (!box) return Unknown(type);
        if (box->type == "meta") {
            // Its whole contents are needed: the primary item and its properties lie anywhere
            // in it. A meta box larger than a probe ever reads says nothing here.
            if (box->end > b.size()) return More(b.size(), type);
            const std::optional<Ispe> size = PrimarySize(b, *box);
            if (!size) return Unknown(type);
            return Sized(type, size->width, size->height);
        }
        // The picture's data comes before its meta box, further than a reader goes on here.
        if (box->end > b.size()) return More(box->end, type);
        pos = box->end;
    }
}

// SVG -----------------------------------------------------------------------------------------

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWithNoCase(Bytes b, std::size_t at, Bytes word) {
    if (at + word.size() > b.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = b[at + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

// A length in pixels: a number with no unit, "px" or an absolute unit; none for "%", "em" and
// what is no length at all.
std::optional<double> SvgLength(Bytes value) {
    // Only digits and dots are read, so a sign or an exponent ends up in the unit and gives no
    // length; "12.5mm" gives 12.5 × 96/25.4 ≈ 47.2 px.
    std::size_t k = 0;
    while (k < value.size() && IsSpace(value[k])) ++k;
    const std::size_t start = k;
    while (k < value.size() && ((value[k] >= '0' && value[k] <= '9') || value[k] == '.')) ++k;
    if (k == start || k - start > 12) return std::nullopt;
    double number = 0;
    double scale = 1;
    bool fraction = false;
    for (std::size_t i = start; i < k; ++i) {
        if (value[i] == '.') {
            if (fraction) return std::nullopt;
            fraction = true;
            continue;
        }
        if (fraction) {
            scale /= 10;
            number += (value[i] - '0') * scale;
        } else {
            number = number * 10 + (value[i] - '0');
        }
    }
    Bytes unit = value.substr(k);
    while (!unit.empty() && IsSpace(unit.back())) unit.remove_suffix(1);
    double factor = 0;
    if (unit.empty() || unit == "px")
        factor = 1;
    else if (unit == "pt")
        factor = 96.0 / 72;
    else if (unit == "pc")
        factor = 16;
    else if (unit == "in")
        factor = 96;
    else if (unit == "cm")
        factor = 96 / 2.54;
    else if (unit == "mm")
        factor = 96 / 25.4;
    if (factor == 0) return std::nullopt;
    return number * factor;
}

// The value of attribute `name` among the attributes of a start tag.
std::optional<Bytes> Attribute(Bytes tag, Bytes name) {
    std::size_t k = 0;
    while (k < tag.size()) {
        while (k < tag.size() && (IsSpace(tag[k]) || tag[k] == '/')) ++k;
        const std::size_t nameStart = k;
        while (k < tag.size() && !IsSpace(tag[k]) && tag[k] != '=' && tag[k] != '/') ++k;
        const Bytes found = tag.substr(nameStart, k - nameStart);
        while (k < tag.size() && IsSpace(tag[k])) ++k;
        // A name with no "=" is an attribute without a value and is passed over.
        if (k >= tag.size() || tag[k] != '=') {
            if (k == nameStart) ++k;
            continue;
        }
        ++k;
        while (k < tag.size() && IsSpace(tag[k])) ++k;
        if (k >= tag.size()) break;
        const char quote = tag[k];
        std::size_t valueStart = k;
        std::size_t valueEnd;
        if (quote == '"' || quote == '\'') {
            valueStart = k + 1;
            // An unclosed quote runs the value to the tag's end.
            valueEnd = tag.find(quote, valueStart);
            if (valueEnd == Bytes::npos) valueEnd = tag.size();
            k = valueEnd + 1;
        } else {
            while (k < tag.size() && !IsSpace(tag[k])) ++k;
            valueEnd = k;
        }
        // The first attribute with exactly that name, compared with case, is returned.
        if (found == name) return tag.substr(valueStart, valueEnd - valueStart);
    }
    return std::nullopt;
}

std::uint32_t Pixels(double value) {
    // NaN fails every comparison and values under 0.5 would round to 0, so both give 0, which
    // Sized turns into Unknown.
    if (!(value >= 0.5) || value > 2147483647.0) return 0;
    return static_cast<std::uint32_t>(std::lround(value));
}

HeaderResult SvgTag(Bytes tag) {
    const PictureType svg = PictureType::Svg;
    std::optional<double> width, height, boxWidth, boxHeight;
    if (const auto value = Attribute(tag, "width")) width = SvgLength(*value);
    if (const auto value = Attribute(tag, "height")) height = SvgLength(*value);
    if (const auto value = Attribute(tag, "viewBox")) {
        // min-x, min-y, width, height, by blanks or commas.
        std::array<Bytes, 4> parts{};
        std::size_t count = 0;
        std::size_t k = 0;
        while (k < value->size() && count < 4) {
            while (k < value->size() && (IsSpace((*value)[k]) || (*value)[k] == ',')) ++k;
            const std::size_t start = k;
            while (k < value->size() && !IsSpace((*value)[k]) && (*value)[k] != ',') ++k;
            if (k > start) parts[count++] = value->substr(start, k - start);
        }
        if (count == 4) {
            boxWidth = SvgLength(parts[2]);
            boxHeight = SvgLength(parts[3]);
        }
    }
    const bool box = boxWidth && boxHeight && *boxWidth > 0 && *boxHeight > 0;
    // One side and a viewBox give the other by its ratio: width 300 with "0 0 600 400" gives
    // height 300 × 400 / 600 = 200.
    if (width && !height && box) height = *width * *boxHeight / *boxWidth;
    if (height && !width && box) width = *height * *boxWidth / *boxHeight;
    // When a side is still missing, the viewBox's own width and height become the size.
    if (!width || !height) {
        if (!box) return Unknown(svg);
        width = boxWidth;
        height = boxHeight;
    }
    return Sized(svg, Pixels(*width), Pixels(*height));
}

// Text that may be an SVG document: the prolog (declaration, comments, doctype) is passed over
// to the first element, which must be <svg>.
HeaderResult Svg(Bytes b, std::size_t pos) {
    for (;;) {
        while (pos < b.size() && IsSpace(b[pos])) ++pos;
        // Five bytes are enough for every test below, the longest being "<svg" and the character
        // after it.
        if (pos + 5 > b.size()) return More(b.size());
        if (b[pos] != '<') return NoPicture();
        std::size_t end;
        if (b.compare(pos, 2, "<?") == 0) {
            end = b.find("?>", pos);
            if (end == Bytes::npos) return More(b.size());
            pos = end + 2;
        } else if (b.compare(pos, 4, "<!--") == 0) {
            end = b.find("-->", pos);
            if (end == Bytes::npos) return More(b.size());
            pos = end + 3;
        } else if (b.compare(pos, 2, "<!") == 0) {
            // An HTML doctype shows the text is a web page.
            if (StartsWithNoCase(b, pos, "<!doctype html")) return NoPicture();
            const std::size_t close = b.find('>', pos);
            const std::size_t subset = b.find('[', pos);
            // A doctype with an internal subset in brackets ends at "]>", because the subset may
            // hold '>' characters of its own.
            if (subset != Bytes::npos && subset < close) {
                end = b.find("]>", subset);
                if (end == Bytes::npos) return More(b.size());
                pos = end + 2;
            } else {
                if (close == Bytes::npos) return More(b.size());
                pos = close + 1;
            }
        } else if (b.compare(pos, 4, "<svg") == 0 &&
                   (IsSpace(b[pos + 4]) || b[pos + 4] == '>' || b[pos + 4] == '/')) {
            end = b.find('>', pos);
            if (end == Bytes::npos) return More(b.size(), PictureType::Svg);
            // The character after "<svg" must end the name, so "<svgx" is not taken; the text up
            // to the first '>' holds the attributes.
            return SvgTag(b.substr(pos + 4, end - pos - 4));
        } else {
            return NoPicture();  // another document: HTML, a feed, ...
        }
    }
}

}  // namespace

HeaderResult ParsePictureHeader(std::string_view b) {
    // Nothing has been read yet, so reading starts from offset 0.
    if (b.empty()) return More(0);
    Match m = Starts(b, "\xFF\xD8\xFF");
    // From 0: a JPEG is read on only from the marker after its first.
    if (m == Match::Partly) return More(0, PictureType::Jpeg);
    // Position 2 is the marker that follows the two-byte start marker.
    if (m == Match::Yes) return WalkJpeg(b, 2, 0);
    m = Starts(b, "\x89PNG\r\n\x1A\n");
    // A partial PNG signature waits for more; a full one goes to Png, which needs 33 bytes.
    if (m == Match::Partly) return More(b.size(), PictureType::Png);
    if (m == Match::Yes) return Png(b);
    if (Starts(b, "GIF8") != Match::No) {
        if (b.size() < 10) {
            if (b.size() >= 6 && b.substr(0, 6) != "GIF87a" && b.substr(0, 6) != "GIF89a")
                return NoPicture();
            return More(b.size(), PictureType::Gif);
        }
        if (b.substr(0, 6) != "GIF87a" && b.substr(0, 6) != "GIF89a") return NoPicture();
        // Only the 87a and 89a versions are GIFs; the sides are little-endian 16-bit values at 6
        // and 8.
        return Sized(PictureType::Gif, Le16(b, 6), Le16(b, 8));
    }
    if (Starts(b, "RIFF") != Match::No) {
        // A RIFF container names its form at 8, and only WEBP is a picture.
        if (b.size() < 12) return More(b.size());
        if (b.substr(8, 4) != "WEBP") return NoPicture();  // sound, film
        return Webp(b);
    }
    if (Starts(b, "BM") != Match::No) {
        // A lone 'B' could still begin a BMP.
        if (b.size() < 2) return More(b.size());
        return Bmp(b);
    }
    // Box files carry "ftyp" at 4: with under 8 bytes, a file of 4 bytes or fewer, or one whose
    // bytes from 4 agree with "ftyp" so far, waits for more.
    if (b.size() < 8) {
        if (b.size() <= 4 || Starts(b.substr(4), "ftyp") != Match::No) return More(b.size());
    } else if (b.substr(4, 4) == "ftyp") {
        return Bmff(b);
    }
    // Text: an SVG document, after an optional byte-order mark.
    std::size_t pos = 0;
    // A cut-off byte-order mark waits for more instead of being read as text.
    if (Starts(b, "\xEF\xBB\xBF") == Match::Yes)
        pos = 3;
    else if (Starts(b, "\xEF\xBB\xBF") == Match::Partly)
        return More(b.size());
    return Svg(b, pos);
}

// bytes must start at offset within the picture, the offset a JPEG NeedMore gave: a segment's
// marker, or the point just past a skipped segment.
HeaderResult ContinueJpegHeader(std::string_view bytes, std::uint64_t offset) {
    return WalkJpeg(bytes, 0, offset);
}

}  // namespace vantrel::pictures
