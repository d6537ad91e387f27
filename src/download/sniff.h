#pragma once

// The kind of a picture from its bytes, for the extension of its file: servers often send a PNG
// or a WebP under an address ending in ".jpg", or with no type at all.

#include <cstddef>
#include <string_view>

namespace vantrel::download {

// ".jpg", ".png", ".gif", ".webp", ".avif", ".heic", ".heif", ".tif", ".jxl", ".bmp" or ".svg" by
// the signature of the bytes; else by the Content-Type of the last response in the raw headers;
// else ".jpg".
std::string_view PictureExtension(std::string_view bytes, std::string_view rawHeaders);

// Whether a 2xx answer is a web page rather than a picture: its media type is text/html, or its
// body begins as an HTML document does ("<!doctype html" or "<html", after an optional UTF-8
// byte-order mark and white space, letter case ignored). A body that begins with the signature of
// a binary picture (all those above but SVG) is a picture whatever its media type says. Only the
// first kSniffBytes of the body are looked at.
inline constexpr std::size_t kSniffBytes = 4096;
bool IsWebPage(std::string_view contentType, std::string_view body);

// The extension the signature of the bytes names; empty when none matches.
std::string_view SignatureExtension(std::string_view bytes);
// The extension of a picture Content-Type ("image/png; q=1" gives ".png"); empty for others.
std::string_view ContentTypeExtension(std::string_view contentType);
// The Content-Type of the last response block in raw headers; empty when there is none.
std::string_view LastContentType(std::string_view rawHeaders);

}  // namespace vantrel::download
