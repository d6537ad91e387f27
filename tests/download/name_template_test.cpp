// File names from a template: every field, hostile values that must not escape the host folder
// or hide a file, malformed templates, and a whole run that names and files its pictures by one.

#include "download/name_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/download_worker.h"
#include "download/temporary_files.h"
#include "download_fixtures.h"
#include "text/atomic_file.h"
#include "text/temporary_name.h"

namespace vantrel::download {
namespace {

using testing::ReadFile;
using testing::TempRoot;
using testing::Tree;

struct Expected {
    std::vector<std::string> folders;
    std::string fileName;
};

NameTemplate::Fields PlainFields() {
    return {"Photo 10",
            30,
            "pics.test",
            "Album: 夏天/2024",
            "http://img.test/a/IMG_0042.large.JPG?x=1#f",
            "2026-12-13"};
}

void ExpectName(std::string_view templateText, const NameTemplate::Fields& fields,
                const Expected& expected) {
    SCOPED_TRACE(std::string(templateText));
    const NameTemplate parsed(templateText);
    ASSERT_EQ(parsed.Fault(), NameTemplate::Error::None);
    ASSERT_FALSE(parsed.Empty());
    const NameTemplate::Name name = parsed.Apply(fields);
    EXPECT_EQ(name.folders, expected.folders);
    EXPECT_EQ(name.fileName, expected.fileName);
}

TEST(NameTemplate, EveryFieldFillsItsPlace) {
    struct Case {
        const char* text;
        Expected expected;
    } cases[] = {
        // The plain name written as a template: the caption's digits still run into the position.
        {"{标题}{序号}", {{}, "Photo 1030.jpg"}},
        {"{标题}_{序号:03}", {{}, "Photo 10_030.jpg"}},
        {"{序号:5}", {{}, "00030.jpg"}},
        {"{序号:01}", {{}, "30.jpg"}},
        {"{网站} {日期} {原文件名}", {{}, "pics.test 2026-12-13 IMG_0042.large.jpg"}},
        // One folder per page, inside the host folder; the page title's "/" and ":" are no
        // separators.
        {"{网页标题}{/}{序号:03}", {{"Album_ 夏天_2024"}, "030.jpg"}},
        {"{网站}{/}{日期}{/}{标题}", {{"pics.test", "2026-12-13"}, "Photo 10.jpg"}},
        // Literal text is made safe as a caption is: a typed "/" is no sub-folder.
        {"a/b:{标题}", {{}, "a_b_Photo 10.jpg"}},
        {"}{标题}", {{}, "}Photo 10.jpg"}},
        // The English names of the fields.
        {"{page title}{/}{caption} {position:3} {site} {file name} {date}",
         {{"Album_ 夏天_2024"}, "Photo 10 030 pics.test IMG_0042.large 2026-12-13.jpg"}},
    };
    for (const Case& c : cases) ExpectName(c.text, PlainFields(), c.expected);
}

// What a page puts into captions and titles can neither climb out of the host folder, nor make a
// folder of its own, nor hide a file, nor make a name the file system refuses.
TEST(NameTemplate, HostileValuesStayOneVisibleNameEach) {
    NameTemplate::Fields hostile = PlainFields();
    hostile.caption = "../../etc/passwd";
    hostile.pageTitle = "..";
    hostile.address = "http://img.test/x/..%2F..%2Fevil.png";
    ExpectName("{网页标题}{/}{标题}", hostile, {{"__"}, "___.._etc_passwd.jpg"});
    ExpectName("{原文件名}", hostile, {{}, "___.._evil.jpg"});
    hostile.address = "http://img.test/x/.hidden";
    ExpectName("{原文件名}", hostile, {{}, "_hidden.jpg"});

    // Empty fields: a folder "_" and a name "_", never "" (which would collapse the path) nor
    // ".jpg" (hidden).
    NameTemplate::Fields empty = PlainFields();
    empty.caption = "";
    empty.pageTitle = "";
    ExpectName("{网页标题}{/}{标题}", empty, {{"_"}, "_.jpg"});
    ExpectName("{/}{/}.{标题}", empty, {{"_", "_"}, "_.jpg"});

    // Long values are cut between characters to the longest name a folder may hold.
    const std::string longTitle = [] {
        std::string s;
        for (int i = 0; i < 120; ++i) s += "图";
        return s;
    }();
    NameTemplate::Fields longOnes = PlainFields();
    longOnes.pageTitle = longTitle;
    longOnes.caption = longTitle;
    const NameTemplate::Name name = NameTemplate("{网页标题}{/}{标题}").Apply(longOnes);
    ASSERT_EQ(name.folders.size(), 1u);
    EXPECT_EQ(name.folders[0], longTitle.substr(0, 255 / 3 * 3));
    EXPECT_EQ(name.fileName, longTitle.substr(0, 251 / 3 * 3) + ".jpg");
}

TEST(NameTemplate, MalformedTemplatesSayWhyAndNameNothing) {
    struct Case {
        const char* text;
        NameTemplate::Error fault;
        const char* part;
    } cases[] = {
        {"{作者}", NameTemplate::Error::UnknownField, "{作者}"},
        {"a{标题}{序号:x}", NameTemplate::Error::UnknownField, "{序号:x}"},
        {"{序号:}", NameTemplate::Error::UnknownField, "{序号:}"},
        {"{序号:99}", NameTemplate::Error::UnknownField, "{序号:99}"},
        {"{}", NameTemplate::Error::UnknownField, "{}"},
        {"{标题", NameTemplate::Error::OpenBrace, "{标题"},
        {"{{标题}", NameTemplate::Error::OpenBrace, "{"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const NameTemplate parsed(c.text);
        EXPECT_EQ(parsed.Fault(), c.fault);
        EXPECT_EQ(parsed.ErrorPart(), c.part);
        EXPECT_TRUE(parsed.Empty());
    }
    EXPECT_TRUE(NameTemplate("").Empty());
    EXPECT_EQ(NameTemplate("").Fault(), NameTemplate::Error::None);
}

TEST(NameTemplate, OriginalFileNameIsTheLastSegmentWithoutItsExtension) {
    struct Case {
        const char* address;
        const char* name;
    } cases[] = {
        {"http://a.test/x/photo.big.jpg?s=1", "photo.big"},
        {"http://a.test/x/photo#p.jpg", "photo"},
        {"http://a.test/x/", ""},
        {"http://a.test", ""},
        {"http://a.test/.jpg", ".jpg"},
        {"http://a.test/download?file=a/b.png", "download"},
        {"/relative/pic.gif", "pic"},
        // Percent escapes are read back into the name the server gives the file, when they make
        // text; a "/" they hold is made safe with the rest of the name.
        {"http://a.test/%E5%9B%BE%E7%89%87.jpg", "图片"},
        {"http://a.test/a%20b%2Ejpg", "a b"},
        {"http://a.test/%FF%FEx.jpg", "%FF%FEx"},
        {"http://a.test/%E5%9B.jpg", "%E5%9B"},
        {"http://a.test/50%.jpg", "50%"},
        {"http://a.test/x%2Fy.png", "x/y"},
    };
    for (const Case& c : cases) EXPECT_EQ(OriginalFileName(c.address), c.name) << c.address;
    EXPECT_EQ(TodayText().size(), 10u);
}

using TemplateWindow = testing::RecordingWindow;

constexpr const char* kOk = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n";

// Serves every address with its own bytes, or `body` when given.
FetchFunction Serving(std::string body = {}) {
    return [body](std::string_view url, const FetchOptions& options) -> std::string {
        if (options.headersOut) *options.headersOut = kOk;
        return body.empty() ? std::string(url) : body;
    };
}

TEST(NameTemplateRun, PicturesTakeTheTemplatesFoldersAndNamesAndKeepTheNoOverwriteRule) {
    TempRoot root;
    pictures::PictureList list;
    TemplateWindow window{list};
    window.choices.nameTemplate = "{网页标题}{/}{序号:03}";
    list.AppendPicture("http://img.test/1.jpg", "a", "http://pics.test/p1", "第一页");
    list.AppendPicture("http://img.test/2.jpg", "b", "http://pics.test/p2", "../第二页");
    list.AppendPicture("http://img.test/3.jpg", "c", "http://pics.test/p1", "第一页");
    CancelSignal cancel;
    RunReport report =
        DownloadAllPictures(list, window, window.Settings(root.path(), 0, Serving()), cancel);
    EXPECT_EQ(report.saved, 3u);
    EXPECT_EQ(Tree(root.path()),
              (std::vector<std::string>{"pics.test", "pics.test/___第二页",
                                        "pics.test/___第二页/002.jpg", "pics.test/第一页",
                                        "pics.test/第一页/001.jpg", "pics.test/第一页/003.jpg"}));
    EXPECT_EQ(ReadFile(root / "pics.test/第一页/003.jpg"), "http://img.test/3.jpg");
    EXPECT_EQ(report.lastFolder, root / "pics.test/第一页");

    // A different picture under a taken name takes the next free one; the same bytes count as
    // saved and write nothing.
    list.AppendPicture("http://img.test/4.jpg", "d", "http://pics.test/p1", "第一页");
    report = DownloadAllPictures(list, window, window.Settings(root.path(), 0, Serving("other")),
                                 cancel);
    EXPECT_EQ(report.saved, 4u);
    EXPECT_EQ(
        Tree(root / "pics.test/第一页"),
        (std::vector<std::string>{"001.jpg", "001_2.jpg", "003.jpg", "003_2.jpg", "004.jpg"}));
    EXPECT_EQ(ReadFile(root / "pics.test/第一页/001.jpg"), "http://img.test/1.jpg");

    // The temporaries a killed run left in a template's folders go with the next run's cleanup.
    const std::string leftover =
        root / ("pics.test/第一页/" + text::NewTemporaryName(text::kPartSuffix));
    testing::WriteFile(leftover, "half");
    EXPECT_EQ(RemoveStaleDownloadTemporaries(root.path()), 1u);
    EXPECT_FALSE(testing::fs::exists(leftover));
}

TEST(NameTemplateRun, AMalformedTemplateGivesThePlainName) {
    TempRoot root;
    pictures::PictureList list;
    TemplateWindow window{list};
    window.choices.nameTemplate = "{网页标题";
    list.AppendPicture("http://img.test/1.jpg", "cat", "http://pics.test/p1", "页");
    CancelSignal cancel;
    DownloadAllPictures(list, window, window.Settings(root.path(), 0, Serving()), cancel);
    EXPECT_EQ(Tree(root.path()), (std::vector<std::string>{"pics.test", "pics.test/cat1.jpg"}));
}

// The start page or an empty tab has no host: the pictures go to the folder of the page they were
// found on (and are resolved against it), then of their own address; never to "_" while any of
// them has a host.
TEST(NameTemplateRun, WithoutAHostShownPicturesGoToTheirOwnPagesFolder) {
    TempRoot root;
    pictures::PictureList list;
    TemplateWindow window{list, ""};
    list.AppendPicture("http://img.test/1.jpg", "a", "http://found.test/list.html");
    list.AppendPicture("/2.jpg", "b", "http://found.test/list.html");
    list.AppendPicture("http://img.test/3.jpg", "c");
    std::vector<std::string> fetched;
    const FetchFunction fetch = [&](std::string_view url, const FetchOptions& options) {
        fetched.emplace_back(url);
        if (options.headersOut) *options.headersOut = kOk;
        return std::string("x");
    };
    CancelSignal cancel;
    DownloadAllPictures(list, window, window.Settings(root.path(), 0, fetch), cancel);
    EXPECT_EQ(Tree(root.path()),
              (std::vector<std::string>{"found.test", "found.test/a1.jpg", "found.test/b2.jpg",
                                        "img.test", "img.test/c3.jpg"}));
    EXPECT_EQ(fetched,
              (std::vector<std::string>{"http://img.test/1.jpg", "http://found.test//2.jpg",
                                        "http://img.test/3.jpg"}));
}

}  // namespace
}  // namespace vantrel::download
