// What is known of the pictures before their download, in the real window over the loopback
// server: a capture of a page of icons, avatars, a tracker and big pictures (shown small, so
// their boxes on the page say nothing of their size), probed in the background and held to the
// size limits; the columns of "显示图片信息"; and with every option at its default, no probe at
// all.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/core/saved_list.h"
#include "app/window/checklist_model.h"
#include "app/window/checklist_view.h"
#include "app/window/main_window.h"
#include "pictures/picture_list.h"
#include "support/sample_pictures.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using ::testing::ElementsAre;
using testing::WaitFor;

struct Served {
    const char* name;
    const char* convert;  // arguments of convert
    const char* extension;
};

// Three big pictures among seven small ones, in the order of the page.
const std::vector<Served> kServed = {
    {"logo.png", "-size 120x40 xc:navy", ".png"},
    {"big1.jpg", "-size 800x600 gradient:red-blue", ".jpg"},
    {"avatar1.jpg", "-size 48x48 xc:green", ".jpg"},
    {"icon.gif", "-size 16x16 xc:red", ".gif"},
    {"big2.webp", "-size 1200x900 gradient:green-yellow", ".webp"},
    {"tracker.gif", "-size 1x1 xc:white", ".gif"},
    {"avatar2.jpg", "-size 64x64 xc:teal -interlace Plane", ".jpg"},
    {"big3.jpg", "-size 640x400 gradient:white-black -interlace Plane", ".jpg"},
    {"thumb.png", "-size 200x150 xc:orange", ".png"},
    {"banner.jpg", "-size 300x60 xc:purple", ".jpg"},
};

class PictureFactsTest : public ::testing::Test {
  protected:
    PictureFactsTest() {
        std::string page =
            "<!DOCTYPE html><html><body style='margin:0'>"
            "<div id='list' style='position:absolute;left:0;top:0;width:1000px;height:900px'>";
        for (const Served& served : kServed) {
            const std::string bytes = vantrel::testing::Convert(served.convert, served.extension);
            ready_ = ready_ && !bytes.empty();
            server_.Handle(std::string("/pics/") + served.name,
                           [this, bytes](const vantrel::testing::Request& request) {
                               vantrel::testing::Reply reply;
                               reply.body = bytes;
                               reply.contentType = "image/*";
                               // A probe (the browser never asks for a range) may meet silence.
                               if (silentProbes_ && request.HasHeader("Range"))
                                   reply.kind = vantrel::testing::Reply::Kind::Silent;
                               return reply;
                           });
            // Every picture is shown 40 pixels wide, whatever its own size.
            page += std::string("<img width='40' height='30' src='pics/") + served.name + "'>";
        }
        page += "</div></body></html>";
        server_.Serve("/page.html", page);
    }

    std::unique_ptr<MainWindow> Open() {
        MainWindowOptions options;
        options.settingsFile = dir_.path() / "config" / "img.ini";
        options.downloadRoot = (dir_.path() / "root").string();
        options.savedListFile = (dir_.path() / "state" / "pending.txt").string();
        options.showMessage = [](const QString&, const QString&) {};
        auto window = std::make_unique<MainWindow>(options);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Captures the page by a list point on the area beside the pictures.
    void Capture(MainWindow& w) {
        ASSERT_TRUE(testing::LoadAndWait(*w.ActiveBrowser(), server_.Url("/page.html")));
        testing::Named<QLineEdit>(w, "编辑框6")->setText(QStringLiteral("500,600,0,0"));
        QTest::mouseClick(testing::Named<QPushButton>(w, "按钮8"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return w.Pictures().Size() > 0; }));
    }

    static std::vector<std::string> Rows(MainWindow& w) {
        std::vector<std::string> rows;
        QAbstractItemModel* list = w.Controls().超级列表框1->model();
        for (int i = 0; i < list->rowCount(); ++i) {
            const std::string address = list->index(i, 0).data().toString().toStdString();
            rows.push_back(address.substr(address.rfind('/') + 1));
        }
        return rows;
    }

    std::size_t RangedRequests() const {
        std::size_t ranged = 0;
        for (const vantrel::testing::Request& request : server_.Requests())
            ranged += request.HasHeader("Range") ? 1 : 0;
        return ranged;
    }

    bool ready_ = true;
    std::atomic<bool> silentProbes_{false};
    testing::TempDir dir_;
    vantrel::testing::TestServer server_;
};

TEST_F(PictureFactsTest, AMinimumWidthListsOnlyTheBigPictures) {
    if (!ready_) GTEST_SKIP() << "convert is not installed";
    auto w = Open();
    ASSERT_TRUE(w->OptionStore().Set(IntKey("最小宽度"), 400));
    ASSERT_TRUE(w->OptionStore().Set(IntKey("同时下载数"), 4));
    Capture(*w);
    ASSERT_TRUE(WaitFor([&] { return w->OutstandingProbes() == 0 && Rows(*w).size() == 3; }))
        << Rows(*w).size();
    EXPECT_THAT(Rows(*w), ElementsAre("big1.jpg", "big2.webp", "big3.jpg"));
    EXPECT_EQ(w->DroppedBySize(), kServed.size() - 3);
    EXPECT_EQ(w->Pictures().Size(), 3u);
    EXPECT_EQ(w->Status()->PartText(1).toStdString(), "已按尺寸筛掉 7 张图片");
    EXPECT_LE(RangedRequests(), kServed.size());

    // The button on the options page applies raised limits to the list as it stands.
    ASSERT_TRUE(w->OptionStore().Set(IntKey("最小高度"), 500));
    auto* filter = w->findChild<QPushButton*>(QStringLiteral("按尺寸筛选"));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->text(), QStringLiteral("按尺寸筛选"));
    filter->click();
    ASSERT_TRUE(WaitFor([&] { return Rows(*w).size() == 2; }));
    EXPECT_EQ(w->DroppedBySize(), kServed.size() - 2);  // big3.jpg is 400 high
    EXPECT_THAT(Rows(*w), ElementsAre("big1.jpg", "big2.webp"));
}

// The browser knows the size of every picture it showed: a capture drops the small ones at
// once, before (here: without) any probe answering.
TEST_F(PictureFactsTest, TheBrowsersOwnSizesDropTheSmallPicturesAtTheCapture) {
    if (!ready_) GTEST_SKIP() << "convert is not installed";
    silentProbes_ = true;
    auto w = Open();
    ASSERT_TRUE(w->OptionStore().Set(IntKey("最小宽度"), 400));
    Capture(*w);
    EXPECT_EQ(w->DroppedBySize(), kServed.size() - 3);
    ASSERT_TRUE(WaitFor([&] { return Rows(*w).size() == 3; }));
    EXPECT_THAT(Rows(*w), ElementsAre("big1.jpg", "big2.webp", "big3.jpg"));
    const auto big1 = w->Pictures().RecordOf(server_.Url("/pics/big1.jpg"));
    ASSERT_TRUE(big1.has_value());
    EXPECT_EQ(big1->facts.width, 800u);
    EXPECT_EQ(big1->facts.height, 600u);
    EXPECT_FALSE(big1->facts.settled);  // its probe has not answered
}

TEST_F(PictureFactsTest, TheOptionShowsTheFactsAndPreviews) {
    if (!ready_) GTEST_SKIP() << "convert is not installed";
    auto w = Open();
    ASSERT_TRUE(w->OptionStore().Set(BoolKey("显示图片信息"), true));
    Capture(*w);
    auto* model = ChecklistModelOf(w->Controls().超级列表框1);
    ASSERT_EQ(model->columnCount(), ChecklistModel::kFactsColumns);
    ASSERT_TRUE(WaitFor([&] {
        return w->OutstandingProbes() == 0 &&
               model->rowCount() == static_cast<int>(kServed.size()) &&
               !model->index(1, ChecklistModel::kSizeColumn).data().toString().isEmpty();
    }));
    EXPECT_EQ(model->index(1, ChecklistModel::kSizeColumn).data().toString().toStdString(),
              "800×600");
    EXPECT_EQ(model->index(1, ChecklistModel::kTypeColumn).data().toString().toStdString(), "JPEG");
    EXPECT_EQ(model->index(4, ChecklistModel::kTypeColumn).data().toString().toStdString(), "WebP");
    EXPECT_FALSE(model->index(1, ChecklistModel::kBytesColumn).data().toString().isEmpty());

    // A click on 尺寸's header sorts by pixels, the biggest first after a second click.
    ChecklistView* view = w->Controls().超级列表框1;
    view->sortByColumn(ChecklistModel::kSizeColumn, Qt::DescendingOrder);
    EXPECT_THAT(Rows(*w),
                ElementsAre("big2.webp", "big1.jpg", "big3.jpg", "thumb.png", "banner.jpg",
                            "logo.png", "avatar2.jpg", "avatar1.jpg", "icon.gif", "tracker.gif"));
    // The rows in view get their previews, at most 64 pixels on a side (row 1: big1.jpg).
    const auto preview = [&] {
        return model->index(1, ChecklistModel::kPreviewColumn)
            .data(Qt::DecorationRole)
            .value<QPixmap>()
            .size();
    };
    ASSERT_TRUE(WaitFor([&] { return !preview().isEmpty(); }));
    EXPECT_EQ(preview(), QSize(64, 48));
}

// A restored list is held to the limits as a capture is: a picture whose facts, learnt before
// the restart, fall below them does not come back, and the list written next leaves it out; one
// whose facts were never learnt comes back and is probed.
TEST_F(PictureFactsTest, ARestoredPictureBelowTheLimitsIsDropped) {
    if (!ready_) GTEST_SKIP() << "convert is not installed";
    const std::string saved = (dir_.path() / "state" / "pending.txt").string();
    {
        auto w = Open();
        ASSERT_TRUE(w->OptionStore().Set(BoolKey("启动时恢复待下载图片"), true));
        ASSERT_TRUE(w->OptionStore().Set(IntKey("最小宽度"), 400));
        w->close();
    }
    const auto known = [](std::uint32_t width, std::uint32_t height) {
        pictures::PictureFacts facts;
        facts.settled = true;
        facts.type = pictures::PictureType::Jpeg;
        facts.width = width;
        facts.height = height;
        facts.bytes = 5000;
        return facts;
    };
    ASSERT_TRUE(
        StoreSavedList(saved, {{server_.Url("/pics/logo.png"), "a", "", "", known(120, 40)},
                               {server_.Url("/pics/big1.jpg"), "b", "", "", known(800, 600)},
                               {server_.Url("/pics/big3.jpg"), "c"}}));
    auto w = Open();
    ASSERT_TRUE(WaitFor([&] { return w->OutstandingProbes() == 0 && Rows(*w).size() == 2; }))
        << Rows(*w).size();
    EXPECT_THAT(Rows(*w), ElementsAre("big1.jpg", "big3.jpg"));
    EXPECT_EQ(w->DroppedBySize(), 1u);
    EXPECT_EQ(w->Status()->PartText(1).toStdString(), "已按尺寸筛掉 1 张图片");
    EXPECT_TRUE(WaitFor([&] { return LoadSavedList(saved).pictures.size() == 2; }, 5000));
    const auto big3 = w->Pictures().RecordOf(server_.Url("/pics/big3.jpg"));
    ASSERT_TRUE(big3.has_value());
    EXPECT_TRUE(WaitFor(
        [&] { return w->Pictures().RecordOf(server_.Url("/pics/big3.jpg"))->facts.settled; }));
}

TEST_F(PictureFactsTest, WithTheDefaultsNothingIsProbedAndTheChecklistIsPlain) {
    if (!ready_) GTEST_SKIP() << "convert is not installed";
    auto w = Open();
    Capture(*w);
    ASSERT_TRUE(WaitFor([&] { return Rows(*w).size() == kServed.size(); }));
    QTest::qWait(300);
    EXPECT_EQ(w->OutstandingProbes(), 0u);
    EXPECT_EQ(RangedRequests(), 0u);
    EXPECT_EQ(w->Controls().超级列表框1->model()->columnCount(), 2);
    EXPECT_FALSE(w->Controls().超级列表框1->isSortingEnabled());
    EXPECT_EQ(w->Pictures().RecordAt(1)->facts, pictures::PictureFacts{});
}

}  // namespace
}  // namespace vantrel::app
