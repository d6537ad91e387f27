// Thumbnails whose links name no picture file: when the links look alike, a few are asked about,
// all of them only when the answers differ, and the linked pictures replace the thumbnails when
// at least half answer with a picture.

#include "picking/picture_links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes.h"
#include "picking/capture.h"
#include "pictures/picture_list.h"

namespace vantrel::picking {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PictureLinksTest, OnlyLinksOfOneSeriesLookAlike) {
    struct Case {
        const char* name;
        std::vector<std::string> links;
        bool alike;
    };
    const Case cases[] = {
        {"numbered files", {"http://h/full/1", "http://h/full/22", "http://h/full/333"}, true},
        {"a script with ids", {"http://h/image.php?id=7&s=l", "http://h/image.php?s=l&id=8"}, true},
        {"numbered folders", {"https://h/p/2024/01/big", "https://h/p/2023/12/big"}, true},
        {"hash ids", {"http://h/i/ab12cd/o", "http://h/i/zz9/o"}, true},
        {"host case and fragments", {"http://H.example/f/1#x", "http://h.example/f/2"}, true},
        {"one link", {"http://h/full/1"}, true},
        {"other site", {"http://h/full/1", "http://other/full/2"}, false},
        {"other folder", {"http://h/full/1", "http://h/page/2"}, false},
        {"other query names", {"http://h/v?id=1", "http://h/v?page=2"}, false},
        {"web pages by extension", {"http://h/item/1.html", "http://h/item/2.html"}, false},
        {"no web address", {"javascript:show(1)", "javascript:show(2)"}, false},
        {"none", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LinksLookAlike(c.links), c.alike);
    }
}

TEST(PictureLinksTest, TheSampleTakesBothEndsAndSomeBetween) {
    EXPECT_THAT(LinkSample(0), IsEmpty());
    EXPECT_THAT(LinkSample(3), ElementsAre(0u, 1u, 2u));
    EXPECT_THAT(LinkSample(100), ElementsAre(0u, 33u, 66u, 99u));
}

// Answers each address by a rule and records the questions.
class FakeCheck : public PictureLinkCheck {
  public:
    std::optional<std::vector<LinkAnswer>> AnswersWithPicture(
        const std::vector<std::string>& addresses, const std::string& page) override {
        questions.push_back(addresses);
        pages.push_back(page);
        if (closing) return std::nullopt;
        std::vector<LinkAnswer> out;
        for (const std::string& a : addresses) out.push_back(answer(a));
        return out;
    }

    std::function<LinkAnswer(const std::string&)> answer = [](const std::string&) {
        return LinkAnswer::Picture;
    };
    bool closing = false;
    std::vector<std::vector<std::string>> questions;
    std::vector<std::string> pages;
};

std::vector<LinkedPicture> Links(int n, const std::string& prefix = "http://h/full/") {
    std::vector<LinkedPicture> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({prefix + std::to_string(i), "P" + std::to_string(i)});
    return out;
}

TEST(PictureLinksTest, AFewAnswersDecideForALikeSeries) {
    FakeCheck check;
    LinkedChoice choice = ChooseLinkedPictures(Links(20), "http://h/list.html", check);
    EXPECT_EQ(choice.take, std::vector<bool>(20, true));
    ASSERT_EQ(check.questions.size(), 1u);
    EXPECT_EQ(check.questions[0].size(), kLinkSample);
    EXPECT_EQ(check.pages[0], "http://h/list.html");

    // Web pages: nothing more is asked, the thumbnails stay.
    check = FakeCheck();
    check.answer = [](const std::string&) { return LinkAnswer::NotPicture; };
    choice = ChooseLinkedPictures(Links(20), "p", check);
    EXPECT_THAT(choice.take, IsEmpty());
    EXPECT_EQ(check.questions.size(), 1u);

    // No answer in time is no picture.
    check.answer = [](const std::string&) { return LinkAnswer::Unknown; };
    EXPECT_THAT(ChooseLinkedPictures(Links(20), "p", check).take, IsEmpty());

    // Links that do not look alike are not asked about at all.
    check = FakeCheck();
    std::vector<LinkedPicture> mixed = Links(3);
    mixed.push_back({"http://h/about/team.html", "Team"});
    EXPECT_THAT(ChooseLinkedPictures(mixed, "p", check).take, IsEmpty());
    EXPECT_THAT(check.questions, IsEmpty());
}

TEST(PictureLinksTest, AnswersThatDifferAskEveryLink) {
    FakeCheck check;
    // Every third link answers with a web page.
    check.answer = [](const std::string& a) {
        return std::stoi(a.substr(a.rfind('/') + 1)) % 3 == 0 ? LinkAnswer::NotPicture
                                                              : LinkAnswer::Picture;
    };
    const LinkedChoice choice = ChooseLinkedPictures(Links(9), "p", check);
    ASSERT_EQ(check.questions.size(), 2u);
    EXPECT_EQ(check.questions[0].size() + check.questions[1].size(), 9u);
    EXPECT_EQ(choice.take,
              (std::vector<bool>{true, true, false, true, true, false, true, true, false}));
    EXPECT_EQ(LinkedPicturesHtml(Links(9), choice.take).substr(0, 36),
              "<img src=\"http://h/full/1\" alt=\"P1\">");

    // Fewer than half are pictures: the thumbnails stay.
    check = FakeCheck();
    check.answer = [](const std::string& a) {
        return a.back() == '1' ? LinkAnswer::Picture : LinkAnswer::NotPicture;
    };
    EXPECT_THAT(ChooseLinkedPictures(Links(9), "p", check).take, IsEmpty());
}

TEST(PictureLinksTest, TheTextForTheScannerKeepsEveryAddressWhole) {
    const std::vector<LinkedPicture> linked = {{"http://h/v?id=1&s=\"l\"<>", "a & \"b\" <c>"},
                                               {"http://h/v?id=2", ""}};
    EXPECT_EQ(LinkedPicturesHtml(linked, {true, false}),
              "<img src=\"http://h/v?id=1&s=%22l%22%3C%3E\" alt=\"a &amp; &quot;b&quot; "
              "&lt;c&gt;\">\n");
}

FoundArea Area(ElementHandle element, std::size_t items, std::string html) {
    FoundArea area;
    area.element = element;
    area.items = items;
    area.html = std::move(html);
    return area;
}

// A capture of http://h/list.html with the area finding on, asking `check` about links, with the
// areas `pages` sets up; the addresses it listed.
CaptureStatus CaptureFound(FakeCheck& check, bool contentPages,
                           const std::function<void(testing::FakeWindow&)>& pages,
                           std::vector<std::string>& listed) {
    testing::FakeWindow window;
    window.findsArea = true;
    window.contentPages = contentPages;
    window.linkCheck = &check;
    window.tab.Navigate("http://h/list.html");
    pages(window);
    pictures::PictureList list;
    RegionCapture capture(window, list, text::CodePage::Utf8);
    const CaptureStatus status = capture.OnCaptureClicked().status;
    for (const pictures::PictureRecord& r : list.Snapshot()) listed.push_back(r.address);
    return status;
}

// A capture of a page whose area found holds three thumbnails linked as Links(3) are.
CaptureStatus CaptureLinkedArea(FakeCheck& check, std::vector<std::string>& listed) {
    return CaptureFound(
        check, false,
        [](testing::FakeWindow& window) {
            FoundArea area =
                Area(7, 3, "<img src=\"t/1.jpg\"><img src=\"t/2.jpg\"><img src=\"t/3.jpg\">");
            area.linked = Links(3);
            window.tab.areas["http://h/list.html"] = area;
        },
        listed);
}

// The capture asks through the window, and takes the pictures the links answer with.
TEST(PictureLinksTest, ACaptureTakesTheLinkedPicturesOrKeepsTheThumbnails) {
    FakeCheck pictures;
    std::vector<std::string> got;
    EXPECT_EQ(CaptureLinkedArea(pictures, got), CaptureStatus::Done);
    EXPECT_THAT(got, ElementsAre("http://h/full/1", "http://h/full/2", "http://h/full/3"));

    FakeCheck pages;
    pages.answer = [](const std::string&) { return LinkAnswer::NotPicture; };
    got.clear();
    EXPECT_EQ(CaptureLinkedArea(pages, got), CaptureStatus::Done);
    EXPECT_THAT(got, ElementsAre("t/1.jpg", "t/2.jpg", "t/3.jpg"));

    // The window closing while the links are asked about ends the capture there.
    FakeCheck closing;
    closing.closing = true;
    got.clear();
    EXPECT_EQ(CaptureLinkedArea(closing, got), CaptureStatus::WindowClosing);
    EXPECT_THAT(got, IsEmpty());
}

// A content page of a walk whose main pictures are a preview linked to an address that does not
// tell (asked about, from the content page) and a picture with no link of its own (kept beside):
// the linked picture replaces the preview only when its link answers with a picture.
TEST(PictureLinksTest, AContentPageTakesTheLinkedFullSizePictureOrKeepsThePreview) {
    struct Case {
        const char* name;
        LinkAnswer answer;
        bool closing;
        CaptureStatus status;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"the link answers with a picture",
         LinkAnswer::Picture,
         false,
         CaptureStatus::Done,
         {"other.jpg", "http://h/full/1"}},
        {"the link is a viewer page",
         LinkAnswer::NotPicture,
         false,
         CaptureStatus::Done,
         {"preview_800.jpg", "other.jpg"}},
        {"no answer in time",
         LinkAnswer::Unknown,
         false,
         CaptureStatus::Done,
         {"preview_800.jpg", "other.jpg"}},
        {"the window closes meanwhile",
         LinkAnswer::Picture,
         true,
         CaptureStatus::WindowClosing,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCheck check;
        check.answer = [&c](const std::string&) { return c.answer; };
        check.closing = c.closing;
        std::vector<std::string> listed;
        const CaptureStatus status = CaptureFound(
            check, true,
            [](testing::FakeWindow& window) {
                window.tab.areas["http://h/list.html"] =
                    Area(7, 1, "<a href=\"post.html\">post</a>");
                FoundArea main = Area(
                    8, 2,
                    "<img src=\"preview_800.jpg\" alt=\"P\"><img src=\"other.jpg\" alt=\"O\">");
                main.linked = {{"http://h/full/1", "P"}};
                main.besideLinked = "<img src=\"other.jpg\" alt=\"O\">\n";
                window.content.areas["http://h/post.html"] = main;
            },
            listed);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(listed, c.listed);
        EXPECT_THAT(check.pages, ElementsAre("http://h/post.html"));
    }
}

}  // namespace
}  // namespace vantrel::picking
