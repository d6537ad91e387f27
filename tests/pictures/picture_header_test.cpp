#include "pictures/picture_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pictures/picture_facts.h"
#include "support/sample_pictures.h"

namespace vantrel::pictures {
namespace {

using testing::SamplePicture;

std::string Describe(const HeaderResult& r) {
    return "state " + std::to_string(static_cast<int>(r.state)) + " type " +
           std::string(PictureTypeName(r.type)) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Real files of every kind, made by ImageMagick, and files built here where the fault lies in
// the bytes: each read whole, then cut at every length, where a cut file may only ask for more
// (or, past its header, still give the right size), never give a wrong one.
TEST(PictureHeader, ReadsEverySampleWholeAndNeverMisreadsACutOne) {
    const std::vector<SamplePicture> samples = testing::MakeSamplePictures();
    ASSERT_FALSE(samples.empty());
    for (const SamplePicture& sample : samples) {
        SCOPED_TRACE(sample.name);
        const HeaderResult whole = ParsePictureHeader(sample.bytes);
        EXPECT_EQ(whole.state, HeaderState::Found) << Describe(whole);
        EXPECT_EQ(whole.type, sample.type);
        EXPECT_EQ(whole.width, sample.width);
        EXPECT_EQ(whole.height, sample.height);
        // Past a few KB every header here has been read.
        for (std::size_t cut = 0; cut < std::min<std::size_t>(sample.bytes.size(), 8192); ++cut) {
            const HeaderResult part =
                ParsePictureHeader(std::string_view(sample.bytes).substr(0, cut));
            if (part.state == HeaderState::Found) {
                ASSERT_EQ(part.width, sample.width) << "cut at " << cut;
                ASSERT_EQ(part.height, sample.height) << "cut at " << cut;
            } else {
                ASSERT_EQ(part.state, HeaderState::NeedMore)
                    << "cut at " << cut << " " << Describe(part);
            }
        }
    }
}

// A JPEG whose APP segments run past what one probe reads: the parse says where the next
// segment begins, and going on from there finds the frame.
TEST(PictureHeader, JpegWithHugeMetadataGoesOnFromTheNextSegment) {
    const std::string jpeg = testing::JpegWithLargeMetadata(640, 480, 3);
    const std::string_view all = jpeg;
    HeaderResult r = ParsePictureHeader(all.substr(0, 65536));
    int reads = 1;
    while (r.state == HeaderState::NeedMore && reads < 10) {
        EXPECT_EQ(r.type, PictureType::Jpeg);
        ASSERT_LT(r.needFrom, jpeg.size());
        r = ContinueJpegHeader(all.substr(r.needFrom, 65536), r.needFrom);
        ++reads;
    }
    EXPECT_EQ(r.state, HeaderState::Found) << Describe(r);
    EXPECT_EQ(r.width, 640u);
    EXPECT_EQ(r.height, 480u);
    // One read per segment that does not fit, not one per 64 KB of the file.
    EXPECT_EQ(reads, 4);
}

// Headers that lie, are impossible or are no picture at all.
TEST(PictureHeader, BadInputGivesUnknownOrNotAPicture) {
    struct Case {
        const char* name;
        std::string bytes;
        HeaderState state;
    };
    std::string lyingPng = testing::PngHeader(300, 200);
    lyingPng[18] = '\x7F';  // the width changed, the checksum left as it was
    const std::vector<Case> cases = {
        {"png lying ihdr", lyingPng, HeaderState::Unknown},
        {"png 0x0", testing::PngHeader(0, 0), HeaderState::Unknown},
        {"png width past 2^31", testing::PngHeader(0x80000000u, 5), HeaderState::Unknown},
        {"jpeg 0 high (height in DNL)", testing::JpegHeader(100, 0), HeaderState::Unknown},
        {"jpeg scan before frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6),
         HeaderState::Unknown},
        {"jpeg segment length 1", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6), HeaderState::Unknown},
        {"gif 0 wide", std::string("GIF89a\0\0\x10\0", 10), HeaderState::Unknown},
        {"riff wave", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), HeaderState::NotPicture},
        {"mp4",
         std::string("\0\0\0\x18"
                     "ftypisom\0\0\0\0isommp41",
                     24),
         HeaderState::NotPicture},
        // Cut inside the 16-byte header of a box of 64-bit size: nothing can be told yet.
        {"ftyp of 64-bit size cut short",
         std::string("\0\0\0\x01"
                     "ftyp",
                     8),
         HeaderState::NeedMore},
        {"html", "<!DOCTYPE html><html><body>Forbidden</body></html>", HeaderState::NotPicture},
        {"html without doctype", "\n  <html><head><title>x</title>", HeaderState::NotPicture},
        {"json", "{\"error\": \"not found\"}", HeaderState::NotPicture},
        {"text starting BM", "BMW is a car maker and this is a long text", HeaderState::NotPicture},
        {"svg without any size", "<svg xmlns='http://www.w3.org/2000/svg'><rect/></svg>",
         HeaderState::Unknown},
        {"svg of percentages", "<svg width='100%' height='100%'></svg>", HeaderState::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderResult r = ParsePictureHeader(c.bytes);
        EXPECT_EQ(r.state, c.state) << Describe(r);
        if (r.state != HeaderState::Found) {
            EXPECT_EQ(r.width, 0u);
            EXPECT_EQ(r.height, 0u);
        }
    }
}

TEST(PictureHeader, GiantDimensionsAreReadAsGiven) {
    struct Case {
        std::string bytes;
        PictureType type;
    };
    const std::vector<Case> cases = {
        {testing::PngHeader(65535, 65535), PictureType::Png},
        {testing::JpegHeader(65535, 65535), PictureType::Jpeg},
        {std::string("GIF87a\xFF\xFF\xFF\xFF", 10), PictureType::Gif},
    };
    for (const Case& c : cases) {
        const HeaderResult r = ParsePictureHeader(c.bytes);
        EXPECT_EQ(r.state, HeaderState::Found) << Describe(r);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.width, 65535u);
        EXPECT_EQ(r.height, 65535u);
    }
}

TEST(PictureFacts, LimitsDropOnlyByWhatIsKnown) {
    const SizeLimits limits{400, 300, 10000};
    struct Case {
        PictureFacts facts;
        bool below;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{.width = 399, .height = 1000}, true},
        {{.width = 400, .height = 300}, false},
        {{.width = 1000, .height = 299}, true},
        {{.bytes = 9999}, true},
        {{.width = 800, .height = 600, .bytes = 10000}, false},
        {{.notPicture = NotPicture::WebPage}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BelowLimits(c.facts, limits), c.below) << DimensionsText(c.facts);
        EXPECT_FALSE(BelowLimits(c.facts, SizeLimits{}));
    }
}

TEST(PictureFacts, Texts) {
    EXPECT_EQ(DimensionsText({.width = 1600, .height = 1200}), "1600×1200");
    EXPECT_EQ(DimensionsText({.width = 1600}), "");
    EXPECT_EQ(ByteSizeText(-1), "");
    EXPECT_EQ(ByteSizeText(0), "0 B");
    EXPECT_EQ(ByteSizeText(1023), "1023 B");
    EXPECT_EQ(ByteSizeText(245 * 1024 + 100), "245 KB");
    EXPECT_EQ(ByteSizeText(3 * 1024 * 1024 + 512 * 1024), "3.5 MB");
    for (const PictureType type :
         {PictureType::Jpeg, PictureType::Png, PictureType::Gif, PictureType::Webp,
          PictureType::Avif, PictureType::Heif, PictureType::Bmp, PictureType::Svg}) {
        EXPECT_EQ(PictureTypeFromName(PictureTypeName(type)), type);
    }
    EXPECT_EQ(PictureTypeFromName("TIFF"), PictureType::Unknown);
}

}  // namespace
}  // namespace vantrel::pictures
