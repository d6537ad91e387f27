// One whole job in the real window over the loopback server: picking, capture, the content-page
// walk, the crawl, the checklist buttons and the download, plus closing the window while work is
// under way. The gallery fixture places its areas absolutely, so the points below are stable:
// (500,300) lies on a list page's area beside its thumbnails, (500,350) on a content page's area
// beside its picture.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/core/saved_list.h"
#include "app/window/checklist_model.h"
#include "app/window/checklist_view.h"
#include "app/window/main_window.h"
#include "download/history.h"
#include "download/local_path.h"
#include "pictures/picture_list.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::WaitFor;

const std::string kGallery = VANTREL_GALLERY_DIR;
constexpr const char* kListPoint = "500,300,0,0";
constexpr const char* kContentPoint = "500,350,0,0";
// Long enough for a content page of the loopback server to load on a busy machine.
constexpr const char* kPageOpenTime = "1500";

using testing::Q;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Notes whether the watched widget was shown at some moment, however briefly.
class ShowSpy : public QObject {
  public:
    bool shown = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) shown = true;
        return QObject::eventFilter(watched, event);
    }
};

struct Message {
    std::string title;
    std::string text;
};

class PictureJobTest : public ::testing::Test {
  protected:
    PictureJobTest() { server_.ServeDirectory("/gallery/", kGallery); }

    std::string Page(const std::string& name) const { return server_.Url("/gallery/" + name); }
    std::filesystem::path Ini() const { return dir_.path() / "config" / "img.ini"; }
    std::filesystem::path Root() const { return dir_.path() / "root"; }
    std::filesystem::path SavedList() const { return dir_.path() / "state" / "pending.txt"; }

    std::unique_ptr<MainWindow> Open(bool injectMessages = true) {
        MainWindowOptions options;
        options.settingsFile = Ini();
        options.downloadRoot = Root().string();
        options.savedListFile = SavedList().string();
        if (injectMessages) {
            options.showMessage = [this](const QString& title, const QString& text) {
                messages_.push_back({title.toStdString(), text.toStdString()});
            };
        }
        options.openFolder = [this](const QString& folder) {
            opened_.push_back(folder.toStdString());
        };
        auto window = std::make_unique<MainWindow>(options);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Opens the page in the shown tab and waits for it.
    static bool Show(MainWindow& w, const std::string& url) {
        return testing::LoadAndWait(*w.ActiveBrowser(), url);
    }

    static void Click(MainWindow& w, const char* button) {
        QTest::mouseClick(testing::Named<QPushButton>(w, button), Qt::LeftButton);
    }
    static void SetBox(MainWindow& w, const char* box, const std::string& text) {
        testing::Named<QLineEdit>(w, box)->setText(QString::fromStdString(text));
    }
    static std::string Box(MainWindow& w, const char* box) {
        return testing::Named<QLineEdit>(w, box)->text().toStdString();
    }
    static QAbstractItemModel* Checklist(MainWindow& w) {
        return w.Controls().超级列表框1->model();
    }
    static void SetCheck(MainWindow& w, int row, bool checked) {
        QAbstractItemModel* list = Checklist(w);
        list->setData(list->index(row, 0), checked ? Qt::Checked : Qt::Unchecked,
                      Qt::CheckStateRole);
    }
    static std::string Label(MainWindow& w) { return w.Controls().标签7->text().toStdString(); }

    struct Row {
        std::string address;
        std::string caption;
        bool operator==(const Row&) const = default;
    };
    static std::vector<Row> Rows(MainWindow& w) {
        std::vector<Row> rows;
        QAbstractItemModel* list = Checklist(w);
        for (int i = 0; i < list->rowCount(); ++i) {
            rows.push_back({list->index(i, 0).data().toString().toStdString(),
                            list->index(i, 1).data().toString().toStdString()});
        }
        return rows;
    }
    static std::vector<bool> Checks(MainWindow& w) {
        std::vector<bool> checks;
        QAbstractItemModel* list = Checklist(w);
        for (int i = 0; i < list->rowCount(); ++i) {
            checks.push_back(list->index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
        }
        return checks;
    }
    static bool WaitForRows(MainWindow& w, int n) {
        return WaitFor([&] { return Checklist(w)->rowCount() == n; });
    }

    // Moves the pointer onto `at`, waits for the picker's outline on the element `outlined`, and
    // clicks there.
    static bool PickWithMouse(WebView& view, QPoint at, const char* outlined) {
        QWidget* target = view.focusProxy() ? view.focusProxy() : &view;
        QTest::mouseMove(target, at - QPoint(80, 50));
        QTest::mouseMove(target, at);
        const QString border = QStringLiteral("document.getElementById('%1').style.border")
                                   .arg(QString::fromUtf8(outlined));
        if (!WaitFor([&] {
                return view.Evaluate(border).toString() == Q("2px solid rgb(255, 51, 102)");
            })) {
            return false;
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        return WaitFor([&] { return view.ElementById("xxyy") != picking::kNoElement; });
    }

    // Marks both areas and captures the list page with its content pages: three thumbnails,
    // then the three full pictures.
    static bool CaptureWithContentPages(MainWindow& w, const std::string& listPage) {
        SetBox(w, "编辑框6", kListPoint);
        SetBox(w, "编辑框7", kContentPoint);
        SetBox(w, "编辑框8", kPageOpenTime);
        w.Controls().选择框3->setChecked(true);
        if (!Show(w, listPage)) return false;
        Click(w, "按钮8");
        return WaitForRows(w, 6);
    }

    std::string Thumb(int n) const { return Page("thumbs/t" + std::to_string(n) + ".jpg"); }
    std::string Full(int n) const {
        return Page("pics/p" + std::to_string(n) + (n == 5 ? ".png" : ".jpg"));
    }

    testing::TempDir dir_;
    vantrel::testing::TestServer server_;
    std::vector<Message> messages_;
    std::vector<std::string> opened_;
};

TEST_F(PictureJobTest, PickerClickedWithTheMouseMarksTheAreaThatTheCaptureLists) {
    auto w = Open();
    ASSERT_TRUE(Show(*w, Page("list_1.html")));
    WebView* view = w->ActiveBrowser();

    Click(*w, "按钮11");
    EXPECT_EQ(w->Mode(), picking::PickMode::Content);
    Click(*w, "按钮7");
    EXPECT_EQ(w->Mode(), picking::PickMode::List);

    // The outline follows the pointer: the list area itself is under it.
    ASSERT_TRUE(PickWithMouse(*view, QPoint(500, 300), "list"));

    Click(*w, "按钮8");
    EXPECT_EQ(Box(*w, "编辑框6"), kListPoint);
    EXPECT_EQ(Profile(Ini()).Read(MainWindow::kSettingsSection, "编辑框6"), kListPoint);
    EXPECT_EQ(w->Controls().选择夹4->CurrentPage(), 0);
    EXPECT_TRUE(w->Controls().按钮8->isEnabled());
    EXPECT_TRUE(messages_.empty());

    ASSERT_TRUE(WaitForRows(*w, 3));
    EXPECT_THAT(Rows(*w), ElementsAre(Row{Thumb(1), "港口缩略图"}, Row{Thumb(2), "山谷缩略图"},
                                      Row{Thumb(3), "森林缩略图"}));
    EXPECT_EQ(Checks(*w), std::vector<bool>(3, false));
    EXPECT_TRUE(WaitFor([&] { return Label(*w) == "共3张图片 3张待下载"; }));

    // A second capture on the same page uses the same point and adds nothing.
    Click(*w, "按钮8");
    EXPECT_EQ(w->Pictures().Size(), 3u);
}

// The README's walk: the content point is marked and stored on a content page, then the list point
// on the list page, whose capture then follows every content page.
TEST_F(PictureJobTest, PointsPickedOnAContentPageAndOnTheListDriveTheWholeCapture) {
    auto w = Open();
    SetBox(*w, "编辑框8", kPageOpenTime);
    ASSERT_TRUE(Show(*w, Page("content_1.html")));
    Click(*w, "按钮11");
    ASSERT_TRUE(PickWithMouse(*w->ActiveBrowser(), QPoint(500, 350), "content"));
    Click(*w, "按钮8");
    EXPECT_EQ(Box(*w, "编辑框7"), kContentPoint);
    EXPECT_EQ(Profile(Ini()).Read(MainWindow::kSettingsSection, "编辑框7"), kContentPoint);
    EXPECT_EQ(w->Controls().选择夹4->CurrentPage(), 1);
    ASSERT_TRUE(WaitForRows(*w, 1));
    EXPECT_THAT(Rows(*w), ElementsAre(Row{Full(1), "港口"}));

    ASSERT_TRUE(Show(*w, Page("list_1.html")));
    Click(*w, "按钮7");
    ASSERT_TRUE(PickWithMouse(*w->ActiveBrowser(), QPoint(500, 300), "list"));
    w->Controls().选择框3->setChecked(true);
    Click(*w, "按钮8");
    EXPECT_EQ(Box(*w, "编辑框6"), kListPoint);
    EXPECT_EQ(Box(*w, "编辑框7"), kContentPoint);
    ASSERT_TRUE(WaitForRows(*w, 6));
    EXPECT_THAT(Rows(*w), ElementsAre(Row{Full(1), "港口"}, Row{Thumb(1), "港口缩略图"},
                                      Row{Thumb(2), "山谷缩略图"}, Row{Thumb(3), "森林缩略图"},
                                      Row{Full(2), "山谷"}, Row{Full(3), "森林"}));
    EXPECT_TRUE(WaitFor([&] { return Label(*w) == "共6张图片 6张待下载"; }));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PictureJobTest, ListCaptureWithContentPagesCollectsEveryContentPicture) {
    auto w = Open();
    SetBox(*w, "编辑框6", kListPoint);
    SetBox(*w, "编辑框7", kContentPoint);
    SetBox(*w, "编辑框8", kPageOpenTime);
    w->Controls().选择框3->setChecked(true);
    ASSERT_TRUE(Show(*w, Page("list_2.html")));
    WebView* listView = w->ActiveBrowser();

    bool walkShowedContentBrowser = false;
    bool captureEnabledDuringWalk = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (w->ContentBrowser()->isVisible() && !listView->isVisible()) {
            walkShowedContentBrowser = true;
            captureEnabledDuringWalk |= w->Controls().按钮8->isEnabled();
        }
    });
    probe.start(100);
    Click(*w, "按钮8");
    probe.stop();

    EXPECT_TRUE(walkShowedContentBrowser);
    EXPECT_FALSE(captureEnabledDuringWalk);
    EXPECT_TRUE(w->Controls().按钮8->isEnabled());
    EXPECT_TRUE(listView->isVisible());
    EXPECT_FALSE(w->ContentBrowser()->isVisible());
    auto* walk = w->Controls().进度条2;
    EXPECT_EQ(walk->maximum(), 3);
    EXPECT_EQ(walk->value(), 3);
    ASSERT_TRUE(WaitForRows(*w, 6));
    EXPECT_THAT(Rows(*w), ElementsAre(Row{Thumb(4), "湖泊缩略图"}, Row{Thumb(5), "沙漠缩略图"},
                                      Row{Thumb(6), "雪山缩略图"}, Row{Full(4), "湖泊"},
                                      Row{Full(5), "沙漠"}, Row{Full(6), "雪山"}));
    EXPECT_TRUE(WaitFor([&] { return Label(*w) == "共6张图片 6张待下载"; }));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PictureJobTest, CrawlCapturesEveryListedPageByTheStoredPoint) {
    auto w = Open();
    ASSERT_TRUE(Show(*w, Page("list_1.html")));
    SetBox(*w, "编辑框3", "3");
    SetBox(*w, "编辑框4", Page("list_{*}.html"));
    Click(*w, "按钮5");
    auto* pages = w->Controls().超级列表框2;
    ASSERT_EQ(pages->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages->topLevelItem(i)->text(0).toStdString(),
                  Page("list_" + std::to_string(i + 1) + ".html"));
    }

    SetBox(*w, "编辑框6", kListPoint);
    SetBox(*w, "编辑框8", kPageOpenTime);
    Click(*w, "按钮10");

    auto* progress = w->Controls().进度条3;
    EXPECT_EQ(progress->maximum(), 4);
    EXPECT_EQ(progress->value(), 3);
    EXPECT_TRUE(w->Controls().按钮10->isEnabled());
    ASSERT_TRUE(WaitForRows(*w, 9));
    std::vector<std::string> addresses;
    for (const Row& row : Rows(*w)) addresses.push_back(row.address);
    std::vector<std::string> expected;
    for (int n = 1; n <= 9; ++n) expected.push_back(Thumb(n));
    EXPECT_THAT(addresses, ElementsAreArray(expected));
    EXPECT_TRUE(WaitFor([&] { return Label(*w) == "共9张图片 9张待下载"; }));
}

TEST_F(PictureJobTest, DownloadWritesEveryServedPictureAndKeepsFailuresPending) {
    auto w = Open();
    ASSERT_TRUE(CaptureWithContentPages(*w, Page("list_2.html")));
    // A picture the server does not have: it must leave no file and stay in the list.
    w->Pictures().AppendPicture(Page("pics/missing.jpg"), "缺失");

    auto* progress = w->Controls().进度条1;
    ShowSpy progressShown;
    progress->installEventFilter(&progressShown);
    // The delay before every picture is read from 编辑框9 by the run's thread.
    SetBox(*w, "编辑框9", "100");
    QElapsedTimer clock;
    clock.start();
    Click(*w, "按钮6");
    ASSERT_TRUE(WaitFor([&] { return !opened_.empty() && w->RunningDownloads() == 0; }));
    EXPECT_GE(clock.elapsed(), 7 * 100);
    ASSERT_TRUE(WaitForRows(*w, 1));

    const std::string folder =
        download::PictureFolder(Root().string(), w->ActiveBrowser()->CurrentAddress()).path;
    EXPECT_EQ(folder, (Root() / "127.0.0.1").string());
    EXPECT_THAT(opened_, ElementsAre(folder));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(progressShown.shown);
    EXPECT_EQ(progress->maximum(), 7);
    EXPECT_EQ(progress->value(), 7);

    const std::vector<pictures::PictureRecord> records = w->Pictures().Snapshot();
    ASSERT_EQ(records.size(), 7u);
    const std::string prefix = server_.Url("/gallery/");
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        SCOPED_TRACE(records[i].address);
        EXPECT_TRUE(records[i].downloaded);
        const std::string saved =
            ReadFile(download::PictureFilePath(folder, i + 1, records[i].caption));
        ASSERT_EQ(records[i].address.rfind(prefix, 0), 0u);
        const std::string served =
            ReadFile(kGallery + "/" + records[i].address.substr(prefix.size()));
        ASSERT_FALSE(served.empty());
        EXPECT_TRUE(saved == served);
    }
    EXPECT_FALSE(records[6].downloaded);
    EXPECT_FALSE(std::filesystem::exists(download::PictureFilePath(folder, 7, "缺失")));
    // Nothing else lies in the folder: no empty file, no half-written one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              6);
    EXPECT_THAT(Rows(*w), ElementsAre(Row{Page("pics/missing.jpg"), "缺失"}));
    EXPECT_TRUE(WaitFor([&] { return Label(*w) == "共7张图片 1张待下载"; }));

    // The failure is told: the status bar counts the run, and the row of the picture says why.
    EXPECT_TRUE(
        WaitFor([&] { return w->Status()->PartText(1) == Q("下载完成：成功 6 张，失败 1 张"); }));
    const ChecklistModel* rows = ChecklistModelOf(w->Controls().超级列表框1);
    EXPECT_EQ(rows->index(0, 0).data(Qt::ToolTipRole).toString(), Q("下载失败：HTTP 404"));
    EXPECT_EQ(rows->index(0, 1).data(Qt::ToolTipRole).toString(), Q("下载失败：HTTP 404"));
}

TEST_F(PictureJobTest, FolderOfSaveToTakesTheNextRunAndEmptiedGivesTheDesignedPlaceBack) {
    auto w = Open();
    ASSERT_TRUE(Show(*w, Page("list_1.html")));
    const std::filesystem::path chosen = dir_.path() / "chosen folder";
    EXPECT_EQ(w->RootForNextRun(), Root().string());
    ASSERT_TRUE(w->OptionStore().Set(FolderKey("保存到"), chosen.string()));
    EXPECT_EQ(w->RootForNextRun(), chosen.string());

    w->Pictures().AppendPicture(Full(1), "港口");
    Click(*w, "按钮6");
    ASSERT_TRUE(WaitFor([&] { return opened_.size() == 1 && w->RunningDownloads() == 0; }));
    const std::filesystem::path first = chosen / "127.0.0.1" / "港口1.jpg";
    EXPECT_EQ(ReadFile(first), ReadFile(kGallery + "/pics/p1.jpg"));
    EXPECT_THAT(opened_, ElementsAre((chosen / "127.0.0.1").string()));
    EXPECT_FALSE(std::filesystem::exists(Root()));

    // Emptied, the option gives the place back to the program, from the next run on.
    ASSERT_TRUE(w->OptionStore().Set(FolderKey("保存到"), ""));
    w->Pictures().AppendPicture(Full(2), "山谷");
    Click(*w, "按钮6");
    ASSERT_TRUE(WaitFor([&] { return opened_.size() == 2 && w->RunningDownloads() == 0; }));
    EXPECT_EQ(ReadFile(Root() / "127.0.0.1" / "山谷2.jpg"), ReadFile(kGallery + "/pics/p2.jpg"));
}

TEST_F(PictureJobTest, SelectAllInvertsTheChecksAndDeleteRemovesTheCheckedPictures) {
    auto w = Open();
    for (int n = 1; n <= 4; ++n) {
        w->Pictures().AppendPicture(Thumb(n), "图" + std::to_string(n));
    }
    Click(*w, "按钮12");  // with nothing checked it only rebuilds the view
    ASSERT_EQ(Rows(*w).size(), 4u);
    EXPECT_EQ(Label(*w), "共4张图片 4张待下载");

    struct Case {
        std::vector<bool> before;
        std::vector<bool> after;
    };
    const Case cases[] = {
        {{true, false, true, false}, {false, true, false, true}},
        {{false, false, false, false}, {true, true, true, true}},
        {{true, true, true, true}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            SetCheck(*w, i, c.before[static_cast<std::size_t>(i)]);
        }
        Click(*w, "按钮9");
        EXPECT_EQ(Checks(*w), c.after);
    }
    EXPECT_EQ(w->Pictures().Size(), 4u);

    SetCheck(*w, 1, true);
    SetCheck(*w, 2, true);
    Click(*w, "按钮12");
    EXPECT_THAT(Rows(*w), ElementsAre(Row{Thumb(1), "图1"}, Row{Thumb(4), "图4"}));
    EXPECT_EQ(Checks(*w), std::vector<bool>(2, false));
    EXPECT_EQ(w->Pictures().Size(), 2u);
    EXPECT_EQ(Label(*w), "共2张图片 2张待下载");
}

TEST_F(PictureJobTest, MalformedPointsShowTheirMessages) {
    auto w = Open();
    ASSERT_TRUE(Show(*w, Page("list_3.html")));

    // No picker point in the page and a stored point of three fields.
    SetBox(*w, "编辑框6", "1,2,3");
    Click(*w, "按钮8");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, "信息：");
    EXPECT_EQ(messages_[0].text, "请选择要处理的区域后继续！");
    EXPECT_TRUE(w->Controls().按钮8->isEnabled());
    EXPECT_EQ(w->Pictures().Size(), 0u);

    // A good list point but a content point of two fields: one message per linked page.
    messages_.clear();
    SetBox(*w, "编辑框6", kListPoint);
    SetBox(*w, "编辑框7", "5,6");
    SetBox(*w, "编辑框8", "0");
    w->Controls().选择框3->setChecked(true);
    Click(*w, "按钮8");
    ASSERT_EQ(messages_.size(), 3u);
    for (const Message& m : messages_) {
        EXPECT_EQ(m.title, "信息：");
        EXPECT_EQ(m.text, "坐标不正确！");
    }
    // The list area's own thumbnails are taken all the same.
    EXPECT_TRUE(WaitForRows(*w, 3));
}

TEST_F(PictureJobTest, ClosingDuringACrawlWaitEndsTheCrawlAtOnce) {
    auto w = Open();
    ASSERT_TRUE(Show(*w, Page("list_1.html")));
    SetBox(*w, "编辑框3", "3");
    SetBox(*w, "编辑框4", Page("list_{*}.html"));
    SetBox(*w, "编辑框6", kListPoint);
    SetBox(*w, "编辑框8", "600000");
    Click(*w, "按钮5");

    bool crawlDisabled = false;
    bool busy = false;
    QTimer::singleShot(300, w.get(), [&] {
        crawlDisabled = !w->Controls().按钮10->isEnabled();
        busy = w->Busy();
        // The window still takes input during the wait.
        QTest::keyClicks(w->Controls().编辑框9, "25");
        w->close();
    });
    QElapsedTimer clock;
    clock.start();
    Click(*w, "按钮10");
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_TRUE(crawlDisabled);
    EXPECT_TRUE(busy);
    EXPECT_EQ(Box(*w, "编辑框9"), "025");
    EXPECT_TRUE(w->IsClosing());
    EXPECT_FALSE(w->Busy());
    EXPECT_EQ(w->Pictures().Size(), 0u);
    // Buttons do nothing on a closed window.
    Click(*w, "按钮8");
    EXPECT_TRUE(messages_.empty());
    w.reset();
}

TEST_F(PictureJobTest, ClosingWhileTheMessageBoxIsShownEndsTheCapture) {
    auto w = Open(/*injectMessages=*/false);
    SetBox(*w, "编辑框6", "");
    QTimer::singleShot(500, w.get(), [&] { w->close(); });
    QElapsedTimer clock;
    clock.start();
    Click(*w, "按钮8");
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_TRUE(w->IsClosing());
    w.reset();
}

TEST_F(PictureJobTest, ClosingDuringADownloadCancelsTheRunPromptly) {
    server_.Silent("/slow/a.jpg");
    auto w = Open();
    ASSERT_TRUE(Show(*w, Page("list_1.html")));
    w->Pictures().AppendPicture(server_.Url("/slow/a.jpg"), "慢");
    Click(*w, "按钮6");
    ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(20)));
    ASSERT_EQ(w->RunningDownloads(), 1u);

    QElapsedTimer clock;
    clock.start();
    w->close();
    EXPECT_TRUE(WaitFor([&] { return w->RunningDownloads() == 0; }, 10000));
    w.reset();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(opened_.empty());
    // The cancelled picture left no file behind, not even an empty one.
    const std::filesystem::path folder = Root() / "127.0.0.1";
    EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
}

// The real program's shape: the window on top of the application's own event loop, closed while a
// handler waits or a run hangs on a server. The program must leave its event loop, take the window
// down and exit with 0, promptly.
TEST_F(PictureJobTest, ProgramEndsCleanlyWhenClosedDuringACrawlOrADownload) {
    server_.Silent("/slow/a.jpg");
    struct Case {
        const char* name;
        QStringList args;
        std::vector<std::string> milestones;
    };
    const QString ini = QString::fromStdString(Ini().string());
    const QString root = QString::fromStdString(Root().string());
    const Case cases[] = {
        {"crawl",
         {QStringLiteral("crawl"), ini, root},
         {"closing", "handler returned", "event loop ended", "window gone"}},
        {"download",
         {QStringLiteral("download"), ini, root,
          QString::fromStdString(server_.Url("/slow/a.jpg"))},
         {"download started", "closing", "event loop ended", "window gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        probe.start(QStringLiteral(VANTREL_CLOSE_PROBE), c.args);
        ASSERT_TRUE(probe.waitForFinished(120000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        std::vector<std::string> lines;
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty()) lines.push_back(line.toStdString());
        }
        EXPECT_EQ(lines, c.milestones);
        // Start-up of the engine included; the close itself must not wait out any time limit.
        EXPECT_LT(clock.elapsed(), 60000);
    }
}

TEST_F(PictureJobTest, PendingPicturesComeBackAfterARestartOnlyWhenChosen) {
    namespace fs = std::filesystem;
    {
        auto w = Open();
        w->Pictures().AppendPicture(Page("a.jpg"), "甲");
        w->Pictures().UpdatePictureCount();
        w->close();
        EXPECT_FALSE(fs::exists(SavedList()));  // the option is off: nothing is written
    }
    {
        auto w = Open();
        ASSERT_TRUE(w->OptionStore().Set(BoolKey("启动时恢复待下载图片"), true));
        w->Pictures().AppendPicture(Page("a.jpg"), "甲");
        w->Pictures().AppendPicture(Page("b.jpg"), "乙");
        w->Pictures().AppendPicture(Page("c.jpg"), "");
        w->Pictures().MarkDownloaded(2);
        w->Pictures().UpdatePictureCount();
        // Written soon after the change, without waiting for the close.
        EXPECT_TRUE(WaitFor([&] { return fs::exists(SavedList()); }, 5000));
        w->close();
    }
    {
        auto w = Open();
        ASSERT_TRUE(WaitForRows(*w, 2));
        EXPECT_THAT(Rows(*w), ElementsAre(Row{Page("a.jpg"), "甲"}, Row{Page("c.jpg"), ""}));
        EXPECT_TRUE(WaitFor([&] { return Label(*w) == "共2张图片 2张待下载"; }));
        w->close();
    }
    // A damaged file is set aside and the list starts empty, with a line in the status bar.
    std::ofstream(SavedList(), std::ios::binary) << "vantrel pending 1\nhttp://x.test/\tcut";
    auto w = Open();
    EXPECT_EQ(w->Pictures().Size(), 0u);
    EXPECT_TRUE(fs::exists(SavedList().string() + ".damaged"));
    EXPECT_TRUE(w->Status()->PartText(1).startsWith(Q("待下载列表已损坏")));
}

// The template of the options page names and files the pictures of a real capture, each page's
// title coming from the page it was found on; while the box holds no template, a line under it
// says why and the pictures keep the plain name.
TEST_F(PictureJobTest, FileNameTemplateFilesPicturesByTheirPageAndAMalformedOneIsShown) {
    namespace fs = std::filesystem;
    auto w = Open();
    auto* box = testing::Named<QLineEdit>(*w, "文件名模板");
    auto* error = testing::Named<QLabel>(*w, "文件名模板/error");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isHidden());
    box->setText(Q("{网页标题}{/}{序号:03}{作者}"));
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), Q("模板有误：没有字段 {作者}；仍用标题加序号"));

    ASSERT_TRUE(CaptureWithContentPages(*w, Page("list_2.html")));
    Click(*w, "按钮6");
    ASSERT_TRUE(WaitFor([&] { return opened_.size() == 1 && w->RunningDownloads() == 0; }));
    const fs::path folder = Root() / "127.0.0.1";
    EXPECT_TRUE(fs::exists(folder / "湖泊4.jpg"));

    box->setText(Q("{网页标题}{/}{序号:03}"));
    EXPECT_TRUE(error->isHidden());
    EXPECT_EQ(w->OptionStore().Get(TextKey("文件名模板")), "{网页标题}{/}{序号:03}");
    Click(*w, "按钮6");
    ASSERT_TRUE(WaitFor([&] { return opened_.size() == 2 && w->RunningDownloads() == 0; }));
    EXPECT_EQ(w->Pictures().RecordAt(1)->pageTitle, "风景画廊 第2页");
    EXPECT_EQ(ReadFile(folder / "风景画廊 第2页" / "001.jpg"),
              ReadFile(kGallery + "/thumbs/t4.jpg"));
    EXPECT_EQ(ReadFile(folder / "湖泊 - 风景画廊" / "004.jpg"),
              ReadFile(kGallery + "/pics/p4.jpg"));
    EXPECT_EQ(ReadFile(folder / "雪山 - 风景画廊" / "006.jpg"),
              ReadFile(kGallery + "/pics/p6.jpg"));
}

// A gallery behind a picture host that refuses hotlinks, the pictures kept over a restart: after
// the start, which shows the start page (no host), every picture still goes into the folder of
// the host it was found on, and the host's pictures are asked for with their page as Referer.
TEST_F(PictureJobTest, RestoredPicturesKeepTheirPageForTheirFolderAndReferer) {
    namespace fs = std::filesystem;
    vantrel::testing::TestServer pictureHost;
    const std::string jpeg = ReadFile(kGallery + "/pics/p1.jpg");
    const std::string listPage = Page("list_2.html");
    pictureHost.SetFallback([&](const vantrel::testing::Request& request) {
        vantrel::testing::Reply reply;
        if (request.Header("Referer").rfind(server_.Url("/gallery/"), 0) != 0) {
            reply.status = 403;
            reply.body = "<html>no hotlinks</html>";
        } else {
            reply.body = jpeg;
            reply.contentType = "image/jpeg";
        }
        return reply;
    });
    constexpr int kHosted = 6;
    {
        auto w = Open();
        ASSERT_TRUE(w->OptionStore().Set(BoolKey("启动时恢复待下载图片"), true));
        ASSERT_TRUE(w->OptionStore().Set(BoolKey("来源网页作Referer"), true));
        ASSERT_TRUE(w->OptionStore().Set(IntKey("同时下载数"), 8));
        ASSERT_TRUE(CaptureWithContentPages(*w, listPage));
        for (int n = 1; n <= kHosted; ++n) {
            w->Pictures().AppendPicture(pictureHost.Url("/h" + std::to_string(n) + ".jpg"), "",
                                        listPage);
        }
        w->close();
    }
    auto w = Open();
    ASSERT_TRUE(WaitForRows(*w, 6 + kHosted));
    EXPECT_TRUE(w->PublishedPageAddress().empty());  // the start page: no host
    Click(*w, "按钮6");
    ASSERT_TRUE(WaitFor([&] { return !opened_.empty() && w->RunningDownloads() == 0; }, 60000));
    EXPECT_TRUE(WaitFor([&] { return Label(*w) == "共12张图片 0张待下载"; }));
    const fs::path folder = Root() / "127.0.0.1";
    EXPECT_THAT(opened_, ElementsAre(folder.string()));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6 + kHosted);
    EXPECT_FALSE(fs::exists(Root() / "_"));
    for (const vantrel::testing::Request& request : pictureHost.Requests()) {
        EXPECT_EQ(request.Header("Referer"), listPage) << request.target;
    }
    // Each content page's picture went out with the content page, not the list, as its Referer.
    bool contentReferer = false;
    for (const vantrel::testing::Request& request : server_.Requests()) {
        if (request.path.rfind("/gallery/pics/", 0) == 0) {
            contentReferer = contentReferer || request.Header("Referer").find(
                                                   "/gallery/content_") != std::string::npos;
        }
    }
    EXPECT_TRUE(contentReferer);
}

// The list written while the program runs follows every mark of a download, within about a
// second, with no close needed: a program killed after a whole download comes back with nothing
// pending.
TEST_F(PictureJobTest, TheKeptListFollowsTheDownloadsMarksWithoutAClose) {
    auto w = Open();
    ASSERT_TRUE(w->OptionStore().Set(BoolKey("启动时恢复待下载图片"), true));
    ASSERT_TRUE(Show(*w, Page("list_1.html")));
    for (int n = 1; n <= 4; ++n) w->Pictures().AppendPicture(Full(n), "", Page("list_1.html"));
    w->Pictures().UpdatePictureCount();
    ASSERT_TRUE(
        WaitFor([&] { return LoadSavedList(SavedList().string()).pictures.size() == 4; }, 5000));
    Click(*w, "按钮6");
    ASSERT_TRUE(WaitFor([&] { return !opened_.empty() && w->RunningDownloads() == 0; }));
    const auto pending = [&] {
        const SavedListContent saved = LoadSavedList(SavedList().string());
        return saved.status == SavedListStatus::Read ? saved.pictures.size() : 99;
    };
    EXPECT_TRUE(WaitFor([&] { return pending() == 0; }, 3000));
    // So does a removal.
    w->Pictures().AppendPicture(Full(5), "", Page("list_1.html"));
    ASSERT_TRUE(WaitFor([&] { return pending() == 1; }, 3000));
    w->Pictures().RemoveAddresses({Full(5)});
    EXPECT_TRUE(WaitFor([&] { return pending() == 0; }, 3000));
}

// The program's own way out on SIGTERM, SIGINT and SIGHUP is the window's close: the run is
// cancelled, its temporaries go, the pending pictures are written, and the program exits with 0.
TEST_F(PictureJobTest, ExitSignalsCloseTheProgramAsTheWindowsCloseDoes) {
    namespace fs = std::filesystem;
    server_.Silent("/slow/a.jpg");
    struct Case {
        const char* name;
        int signal;
        bool wholeDownload;  // the signal comes after the run, else while it waits on the server
    };
    const Case cases[] = {
        {"SIGTERM after the download", SIGTERM, true},
        {"SIGTERM during the download", SIGTERM, false},
        {"SIGINT during the download", SIGINT, false},
        {"SIGHUP during the download", SIGHUP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(Root(), ignored);
        fs::remove(SavedList(), ignored);
        QStringList args = {QStringLiteral("signal"), QString::fromStdString(Ini().string()),
                            QString::fromStdString(Root().string()),
                            QString::fromStdString(SavedList().string()),
                            QString::fromStdString(Page("list_1.html"))};
        for (int n = 1; n <= 3; ++n) args << QString::fromStdString(Full(n));
        if (!c.wholeDownload) args << QString::fromStdString(server_.Url("/slow/a.jpg"));
        const std::size_t requestsBefore = server_.RequestCount();
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(VANTREL_CLOSE_PROBE), args);
        ASSERT_TRUE(probe.waitForStarted());
        std::string out;
        const auto said = [&](const char* line) {
            return WaitFor(
                [&] {
                    probe.waitForReadyRead(50);
                    out += probe.readAllStandardOutput().toStdString();
                    return out.find(line) != std::string::npos;
                },
                60000);
        };
        if (c.wholeDownload) {
            ASSERT_TRUE(said("downloaded\n"));
        } else {
            ASSERT_TRUE(said("download started\n"));
            ASSERT_TRUE(server_.WaitForRequests(requestsBefore + 4, std::chrono::seconds(30)));
            // The three pictures before the silent one are saved and ticked off by now.
            ASSERT_TRUE(WaitFor([&] { return fs::exists(Root() / "127.0.0.1" / "3.jpg"); }));
            QTest::qWait(300);
        }
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(probe.processId()), c.signal), 0);
        ASSERT_TRUE(probe.waitForFinished(20000));
        EXPECT_LT(clock.elapsed(), 20000);
        out += probe.readAllStandardOutput().toStdString();
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_NE(out.find("event loop ended\nwindow gone\n"), std::string::npos) << out;

        const SavedListContent saved = LoadSavedList(SavedList().string());
        ASSERT_EQ(saved.status, SavedListStatus::Read);
        if (c.wholeDownload) {
            EXPECT_TRUE(saved.pictures.empty());
        } else {
            ASSERT_EQ(saved.pictures.size(), 1u);
            EXPECT_EQ(saved.pictures[0].address, server_.Url("/slow/a.jpg"));
            EXPECT_EQ(saved.pictures[0].page, Page("list_1.html"));
        }
        // Three pictures saved, nothing half-written beside them.
        const fs::path folder = Root() / "127.0.0.1";
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_THAT(names, ElementsAre("1.jpg", "2.jpg", "3.jpg"));

        // The next start shows what was left to download: nothing after the whole download.
        auto w = Open();
        ASSERT_TRUE(w->OptionStore().Get(BoolKey("启动时恢复待下载图片")));
        ASSERT_TRUE(WaitForRows(*w, c.wholeDownload ? 0 : 1));
        EXPECT_EQ(w->Pictures().Size(), c.wholeDownload ? 0u : 1u);
        w->close();
    }
}

TEST_F(PictureJobTest, TheClearButtonEmptiesTheDownloadHistory) {
    auto w = Open();
    w->History().Add("http://x.test/1.jpg", "/p/1.jpg");
    ASSERT_EQ(w->History().Size(), 1u);
    auto* clear = testing::Named<QPushButton>(*w, "清除下载记录");
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_EQ(w->History().Size(), 0u);
    EXPECT_EQ(w->Status()->PartText(1), Q("下载记录已清除"));
}

}  // namespace
}  // namespace vantrel::app
