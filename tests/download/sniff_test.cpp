// The extension of a saved picture from its bytes, then its Content-Type, then ".jpg".

#include "download/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::download {
namespace {

// Pads the leading bytes with 0x01 up to padTo bytes, 32 unless told otherwise, and returns text
// that is already that long unchanged. For example "GIF89a" has 6 bytes and comes back with 32.
// The unpadded cases below, such as the two bytes "\xFF\xD8", must still give no extension.
std::string Bytes(std::string_view text, std::size_t padTo = 32) {
    std::string bytes(text);
    if (bytes.size() < padTo) bytes.resize(padTo, '\x01');
    return bytes;
}

// Each case pairs a body with the extension SignatureExtension must return. An empty expected
// extension means the bytes name no picture kind, or are too few to tell.
TEST(Sniff, SignaturesNameTheirKind) {
    struct Case {
        std::string bytes;
        std::string_view extension;
    };
    // Cases that contain NUL bytes are built as std::string_view with an explicit length, because
    // a plain literal would end at the first NUL. The BMP case is padded to 40 rather than 32.
    const Case cases[] = {
        {Bytes("\xFF\xD8\xFF\xE0"), ".jpg"},
        {Bytes("\x89PNG\r\n\x1A\n"), ".png"},
        {Bytes("GIF89a"), ".gif"},
        {Bytes("GIF87a"), ".gif"},
        {Bytes(std::string_view("RIFF\0\0\0\0WEBPVP8 ", 16)), ".webp"},
        {Bytes(std::string_view("\0\0\0\x1C"
                                "ftypavif\0\0\0\0avifmif1",
                                24)),
         ".avif"},
        // The brand may be among the compatible ones only.
        {Bytes(std::string_view("\0\0\0\x1C"
                                "ftypmif1\0\0\0\0mif1avis",
                                24)),
         ".avif"},
        // HEIF: by its HEVC brands, or only the general one; AVIF, which names that too, is not.
        {Bytes(std::string_view("\0\0\0\x18"
                                "ftypheic\0\0\0\0mif1heic",
                                24)),
         ".heic"},
        {Bytes(std::string_view("\0\0\0\x14"
                                "ftypmif1\0\0\0\0mif1",
                                20)),
         ".heif"},
        {Bytes(std::string_view("II*\0\x08\0\0\0", 8)), ".tif"},
        {Bytes(std::string_view("MM\0*\0\0\0\x08", 8)), ".tif"},
        {Bytes("\xFF\x0A\xFA\x7F"), ".jxl"},
        {Bytes(std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12)), ".jxl"},
        {Bytes(std::string_view("BM\x46\0\0\0\0\0\0\0\x36\0\0\0", 14), 40), ".bmp"},
        {"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ".svg"},
        {"\xEF\xBB\xBF  <svg/>", ".svg"},
        // Not pictures, or too short to tell.
        {"<html><body>nope</body></html>", ""},
        {std::string(), ""},
        {"\xFF\xD8", ""},
        {Bytes(std::string_view("RIFF\0\0\0\0WAVEfmt ", 16)), ""},
        {Bytes(std::string_view("\0\0\0\x18"
                                "ftypmp42\0\0\0\0isom",
                                20)),
         ""},
        {"BM", ""},
    };
    // Streaming c.bytes into the message shows which body failed.
    for (const Case& c : cases) EXPECT_EQ(SignatureExtension(c.bytes), c.extension) << c.bytes;
}

TEST(Sniff, ContentTypeIsTheFallbackThenJpg) {
    const std::string unknown = "????";
    // The type matches regardless of letter case, and the parameter after ';' is ignored, so
    // "image/PNG; x=1" still gives ".png".
    EXPECT_EQ(PictureExtension(unknown, "HTTP/1.1 200 OK\r\nContent-Type: image/PNG; x=1\r\n\r\n"),
              ".png");
    // Only the last block, after a redirect, describes the body.
    EXPECT_EQ(PictureExtension(unknown,
                               "HTTP/1.1 302 Found\r\nContent-Type: image/gif\r\n\r\n"
                               "HTTP/1.1 200 OK\r\nContent-Type: image/webp\r\n\r\n"),
              ".webp");
    // The final block has no Content-Type, and the gif type of the earlier 302 block is not
    // borrowed, so the result falls back to ".jpg".
    EXPECT_EQ(PictureExtension(unknown,
                               "HTTP/1.1 302 Found\r\nContent-Type: image/gif\r\n\r\n"
                               "HTTP/1.1 200 OK\r\n\r\n"),
              ".jpg");
    // A type that names no picture also ends in the default.
    EXPECT_EQ(PictureExtension(unknown, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"),
              ".jpg");
    EXPECT_EQ(PictureExtension(unknown, ""), ".jpg");
    // The bytes outweigh a type that says otherwise.
    EXPECT_EQ(PictureExtension(Bytes("\x89PNG\r\n\x1A\n"),
                               "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n"),
              ".png");
}

// A body that opens with a binary picture signature is never a page, even under text/html. A text
// body depends on its type: SVG sent as text/plain is a picture, but the same SVG sent as
// text/html is a page.
TEST(Sniff, WebPagesAreToldFromPicturesWhateverTheirType) {
    struct Case {
        const char* name;
        std::string_view type;
        std::string body;
        bool webPage;
    };
    const Case cases[] = {
        // Scripts that send a picture under their default type, text/html.
        {"jpeg as html", "text/html", Bytes("\xFF\xD8\xFF\xE0"), false},
        {"png as html", "text/html; charset=UTF-8", Bytes("\x89PNG\r\n\x1A\n"), false},
        {"gif as html", "Text/HTML", Bytes("GIF89a"), false},
        {"webp as html", "text/html", Bytes(std::string_view("RIFF\0\0\0\0WEBPVP8 ", 16)), false},
        {"avif as html", "text/html",
         Bytes(std::string_view("\0\0\0\x1C"
                                "ftypavif\0\0\0\0avifmif1",
                                24)),
         false},
        {"picture under its own type", "image/jpeg", Bytes("\xFF\xD8\xFF\xE0"), false},
        {"svg as text", "text/plain", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false},
        // Pages, whatever they are sent as. A page may hold an <svg>: only binary kinds count.
        {"page", "text/html", "<p>please log in</p>", true},
        {"page with an svg icon", "text/html", "<div><svg viewBox=\"0 0 9 9\"/></div>", true},
        {"svg as html", "text/html", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
        {"page as jpeg", "image/jpeg", "<!DOCTYPE html><html><body>hotlink</body></html>", true},
        {"page without a type", "", "\r\n  <html lang=zh>", true},
        {"two bytes of jpeg as html", "text/html", "\xFF\xD8", true},
    };
    // The case name labels any failure.
    for (const Case& c : cases) EXPECT_EQ(IsWebPage(c.type, c.body), c.webPage) << c.name;
}

}  // namespace
}  // namespace vantrel::download
