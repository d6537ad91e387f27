/*
 * Builds picture bytes for format-detection tests, either by hand (PNG and JPEG headers, JPEGs
 * with extra segments) or by running ImageMagick's convert into a temporary file.
 * MakeSamplePictures ties these together into named samples carrying the type, width and height
 * each must be read as; a sample whose bytes came out empty is dropped, so the list depends on
 * which formats the installed convert can write.
 */
#include "support/sample_pictures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vantrel::testing {

namespace {

using pictures::PictureType;

// Bitwise CRC-32 with the reflected polynomial, which PNG requires over each chunk's type and
// data.
std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Big-endian, as PNG and JPEG store their integers; only the low 16 bits of `v` are written.
void PutBe16(std::string& out, std::uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}
void PutBe32(std::string& out, std::uint32_t v) {
    PutBe16(out, v >> 16);
    PutBe16(out, v & 0xFFFF);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Runs the probe once per process; the static caches the answer.
bool HaveConvert() {
    static const bool have = std::system("convert -version >/dev/null 2>&1") == 0;
    return have;
}

// The pid and the running counter keep file names distinct across test processes and across calls.
// A non-empty `format` prefixes the output path (e.g. "bmp3:"), so convert picks that variant
// whatever the extension. On failure the result is empty and the temporary file is still removed,
// with errors ignored.
std::string Convert(const std::string& arguments, const std::string& extension,
                    const std::string& format) {
    static int counter = 0;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vantrel-sample-" + std::to_string(getpid()) +
                                                  "-" + std::to_string(counter++) + extension);
    const std::string command = "convert " + arguments + " '" +
                                (format.empty() ? "" : format + ":") + path.string() +
                                "' 2>/dev/null";
    std::string bytes;
    if (std::system(command.c_str()) == 0) bytes = ReadFile(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return bytes;
}

// Only the signature and IHDR chunk; the length 13 counts the IHDR data, not its type, while the
// CRC covers the type and data.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    PutBe32(png, 13);
    std::string chunk = "IHDR";
    PutBe32(chunk, width);
    PutBe32(chunk, height);
    chunk += std::string("\x08\x02\x00\x00\x00", 5);
    png += chunk;
    PutBe32(png, Crc32(chunk));
    return png;
}

// A frame header needs no image data to give the size; note that height is written before width,
// as JPEG orders them.
std::string JpegHeader(std::uint32_t width, std::uint32_t height) {
    std::string jpeg("\xFF\xD8", 2);
    jpeg += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    jpeg += std::string("\xFF\xC0\x00\x11\x08", 5);
    PutBe16(jpeg, height);
    PutBe16(jpeg, width);
    jpeg += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    jpeg += std::string("\xFF\xD9", 2);
    return jpeg;
}

// Each APP2 segment has length 0xFFFF, i.e. 65535 = 2 length bytes + 65533 filler bytes, so a
// reader must skip the largest possible segments before reaching the frame header. Segments go
// right after the two-byte start marker.
std::string JpegWithLargeMetadata(std::uint32_t width, std::uint32_t height, int segments) {
    const std::string plain = JpegHeader(width, height);
    std::string jpeg = plain.substr(0, 2);
    for (int k = 0; k < segments; ++k) {
        jpeg += std::string("\xFF\xE2\xFF\xFF", 4);  // APP2, as colour profiles are cut up
        jpeg += std::string(65533, static_cast<char>('a' + k % 26));
    }
    jpeg += plain.substr(2);
    return jpeg;
}

std::string WithExifThumbnail(const std::string& jpeg, const std::string& thumbnail) {
    // "Exif", a little-endian TIFF header and an empty first directory; the thumbnail follows.
    std::string body("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20);
    body += thumbnail;
    std::string segment("\xFF\xE1", 2);
    // JPEG segment lengths count their own two bytes: a 1000-byte thumbnail gives 20 + 1000 + 2 =
    // 1022.
    PutBe16(segment, static_cast<std::uint32_t>(body.size() + 2));
    return jpeg.substr(0, 2) + segment + body + jpeg.substr(2);
}

std::vector<SamplePicture> MakeSamplePictures() {
    std::vector<SamplePicture> samples;
    // Without convert no sample is made, hand-built ones included.
    if (!HaveConvert()) return samples;
    const auto add = [&](std::string name, std::string bytes, PictureType type, std::uint32_t width,
                         std::uint32_t height) {
        if (!bytes.empty())
            samples.push_back({std::move(name), std::move(bytes), type, width, height});
    };
    const std::string picture = "-size 640x480 gradient:red-blue";
    const std::string jpeg = Convert(picture, ".jpg");
    add("jpeg baseline", jpeg, PictureType::Jpeg, 640, 480);
    add("jpeg progressive", Convert(picture + " -interlace Plane", ".jpg"), PictureType::Jpeg, 640,
        480);
    const std::string thumbnail = Convert("-size 160x120 xc:green", ".jpg");
    add("jpeg with exif thumbnail", WithExifThumbnail(jpeg, thumbnail), PictureType::Jpeg, 640,
        480);
    // 0xEA62 is 60002, the 60000 filler bytes plus the length field. The first call contributes
    // only its two-byte start marker; the frame header that follows comes from the 640x480 `jpeg`,
    // which is why 640x480 is expected rather than 1920x1080.
    add("jpeg with 60 KB of metadata",
        JpegWithLargeMetadata(1920, 1080, 0).substr(0, 2) + std::string("\xFF\xE1\xEA\x62", 4) +
            std::string(60000, 'x') + jpeg.substr(2),
        PictureType::Jpeg, 640, 480);
    add("jpeg cmyk", Convert(picture + " -colorspace CMYK", ".jpg"), PictureType::Jpeg, 640, 480);
    add("png", Convert("-size 123x45 xc:red", ".png"), PictureType::Png, 123, 45);
    add("png interlaced with alpha", Convert("-size 77x300 xc:none -interlace PNG", ".png"),
        PictureType::Png, 77, 300);
    add("gif", Convert("-size 123x45 xc:red", ".gif"), PictureType::Gif, 123, 45);
    add("webp lossy", Convert(picture, ".webp"), PictureType::Webp, 640, 480);
    add("webp lossless", Convert(picture + " -define webp:lossless=true", ".webp"),
        PictureType::Webp, 640, 480);
    add("webp with alpha", Convert("-size 300x17 xc:none -fill red -draw 'point 1,1'", ".webp"),
        PictureType::Webp, 300, 17);
    add("bmp", Convert("-size 33x21 xc:red", ".bmp"), PictureType::Bmp, 33, 21);
    add("bmp v3", Convert("-size 33x21 xc:red", ".bmp", "bmp3"), PictureType::Bmp, 33, 21);
    add("bmp os/2", Convert("-size 33x21 xc:red", ".bmp", "bmp2"), PictureType::Bmp, 33, 21);
    add("avif", Convert("-size 300x200 gradient:red-blue", ".avif"), PictureType::Avif, 300, 200);
    add("heic", Convert("-size 300x200 gradient:red-blue", ".heic"), PictureType::Heif, 300, 200);
    // The XML declaration and comment ahead of the root, and the "px" unit on the width, must be
    // passed over.
    add("svg with pixels",
        "<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210px\" "
        "height=\"297\"><rect/></svg>",
        PictureType::Svg, 210, 297);
    // A byte-order mark precedes the root; the size comes from the view box alone.
    add("svg with a view box only", "\xEF\xBB\xBF<svg viewBox=\"0 0 24 12\"/>", PictureType::Svg,
        24, 12);
    // Height follows from the view box's 2:1 ratio: width 48 × 12 / 24 = 24.
    add("svg with a width and a view box",
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x\">\n"
        "<svg width='48' viewBox='0,0,24,12'></svg>",
        PictureType::Svg, 48, 24);
    return samples;
}

}  // namespace vantrel::testing
