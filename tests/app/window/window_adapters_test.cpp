// The adapters read the window's boxes for the logic: the number at the start of a box's text
// (0 when there is none), the point of the mode's box, each read afresh at every call.

#include "app/window/window_adapters.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "app/app_test_util.h"
#include "app/window/main_window.h"
#include "pictures/picture_list.h"

namespace vantrel::app {
namespace {

using testing::Q;

class WindowAdaptersTest : public ::testing::Test {
  protected:
    WindowAdaptersTest() {
        MainWindowOptions options;
        options.settingsFile = dir_.path() / "img.ini";
        options.downloadRoot = (dir_.path() / "root").string();
        window_ = std::make_unique<MainWindow>(options);
    }

    const WindowControls& Ui() const { return window_->Controls(); }

    testing::TempDir dir_;
    std::unique_ptr<MainWindow> window_;
};

// What the user may type into the page-open time, the page count or the delay, and the number
// each gives: the integer at the start of the text, 0 when there is none.
struct NumberCase {
    const char* text;
    std::int64_t value;
};
constexpr NumberCase kNumbers[] = {
    {"3000", 3000}, {"1500.9ms", 1500}, {" 60ms", 60}, {"3.9", 3}, {"2页", 2},
    {"-5", -5},     {"abc", 0},         {"", 0},       {"0.9", 0},
};

TEST_F(WindowAdaptersTest, NumbersAreTheIntegerAtTheStartOfTheirBox) {
    CaptureAdapter capture(*window_);
    pictures::PictureList pictures;
    picking::RegionCapture region(capture, pictures, kWindowCodePage);
    CrawlAdapter crawl(*window_, region);
    DownloadAdapter download(*window_);

    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE(c.text);
        Ui().编辑框8->setText(Q(c.text));
        Ui().编辑框3->setText(Q(c.text));
        Ui().编辑框9->setText(Q(c.text));
        EXPECT_EQ(capture.PageOpenTimeMs(), c.value);
        EXPECT_EQ(crawl.PageOpenTimeMs(), c.value);
        EXPECT_EQ(crawl.PageCount(), c.value);
        EXPECT_EQ(download.DelayMs(), c.value);
    }
}

TEST_F(WindowAdaptersTest, TheStoredPointComesFromTheBoxOfTheMode) {
    CaptureAdapter capture(*window_);
    Ui().编辑框6->setText(Q("15,25,300,4"));
    Ui().编辑框7->setText(Q("7px,abc,0,x"));

    const picking::ParsedPoint list = capture.StoredPoint(picking::PickMode::List);
    EXPECT_TRUE(list.valid);
    EXPECT_EQ(list.x, 15);
    EXPECT_EQ(list.y, 25);
    EXPECT_EQ(list.scrollTop, "300");
    EXPECT_EQ(list.scrollLeft, "4");

    const picking::ParsedPoint content = capture.StoredPoint(picking::PickMode::Content);
    EXPECT_TRUE(content.valid);
    EXPECT_EQ(content.x, 7);
    EXPECT_EQ(content.y, 0);
    EXPECT_EQ(content.scrollLeft, "x");

    // Read afresh: a change of the box shows at the next call.
    Ui().编辑框6->setText(Q("1,2,3"));
    EXPECT_FALSE(capture.StoredPoint(picking::PickMode::List).valid);

    // The point written back goes to the box of its mode, and from there to the settings file.
    capture.SetPointText(picking::PickMode::Content, "9,8,7,6");
    EXPECT_EQ(Ui().编辑框7->text(), Q("9,8,7,6"));
    EXPECT_EQ(Ui().编辑框6->text(), Q("1,2,3"));
    EXPECT_EQ(window_->Settings().Read(MainWindow::kSettingsSection, "编辑框7"), "9,8,7,6");
}

}  // namespace
}  // namespace vantrel::app
