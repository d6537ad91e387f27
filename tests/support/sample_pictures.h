#pragma once

// Picture files for the tests of the header reader, the probe and the benchmarks: real ones
// made by ImageMagick's convert, and ones put together byte by byte where the point lies in the
// bytes (a thumbnail in the EXIF block, metadata larger than a probe reads, lying headers).

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture_facts.h"

namespace vantrel::testing {

struct SamplePicture {
    std::string name;
    std::string bytes;
    pictures::PictureType type = pictures::PictureType::Unknown;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Whether convert can be run here.
bool HaveConvert();
// Runs convert with these arguments, writing to a temporary file with this extension (in this
// format, when given: "bmp3"); the file's bytes, empty when convert failed.
std::string Convert(const std::string& arguments, const std::string& extension,
                    const std::string& format = {});

// One file of every kind the header reader knows, and the hard cases of JPEG. Empty without
// convert.
std::vector<SamplePicture> MakeSamplePictures();

// The signature and a checksummed IHDR of a PNG of this size, nothing more.
std::string PngHeader(std::uint32_t width, std::uint32_t height);
// A JPEG's start: SOI, a JFIF segment and a baseline frame header of this size.
std::string JpegHeader(std::uint32_t width, std::uint32_t height);
// `segments` APP segments of the largest size (64 KB each) between SOI and the frame header.
std::string JpegWithLargeMetadata(std::uint32_t width, std::uint32_t height, int segments);
// `jpeg` with an EXIF block right after its SOI that holds `thumbnail`, a whole JPEG of its own.
std::string WithExifThumbnail(const std::string& jpeg, const std::string& thumbnail);

}  // namespace vantrel::testing
