#include "app/window/checklist_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/window/checklist_view.h"
#include "app/window/count_label.h"
#include "app/window/preview_loader.h"
#include "app/window/window_adapters.h"
#include "picking/checklist.h"
#include "pictures/picture_list.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// 超级列表框1 and 标签7 as the window makes them, driven by the checklist logic.
class ChecklistModelTest : public ::testing::Test {
  protected:
    ChecklistModelTest()
        : view_(MakeChecklistView(&panel_)),
          label_(new QLabel(&panel_)),
          count_(label_),
          model_(ChecklistModelOf(view_)),
          adapter_(model_, count_),
          builder_(pictures_) {
        view_->setGeometry(5, 32, 190, 189);
        label_->setGeometry(6, 226, 177, 18);
        panel_.resize(200, 250);
    }

    void Refresh() { picking::RefreshPictureViewNow(builder_, adapter_); }
    void SetCheck(int row, bool on) {
        model_->setData(model_->index(row, 0), on ? Qt::Checked : Qt::Unchecked,
                        Qt::CheckStateRole);
    }
    std::vector<bool> Checks() const {
        std::vector<bool> checks;
        for (int row = 0; row < model_->rowCount(); ++row)
            checks.push_back(model_->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
        return checks;
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> rows;
        for (int row = 0; row < model_->rowCount(); ++row)
            rows.push_back(model_->index(row, 0).data().toString().toStdString());
        return rows;
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> addresses;
        for (const pictures::PictureRecord& record : pictures_.Snapshot())
            addresses.push_back(record.address);
        return addresses;
    }

    QWidget panel_;
    ChecklistView* view_;
    QLabel* label_;
    CountLabel count_;
    ChecklistModel* model_;
    ChecklistAdapter adapter_;
    pictures::PictureList pictures_;
    picking::ChecklistBuilder builder_;
};

TEST_F(ChecklistModelTest, ViewShowsTheColumnsAndACheckBoxInFrontOfEveryRow) {
    ASSERT_NE(model_, nullptr);
    EXPECT_EQ(model_->columnCount(), 2);
    EXPECT_EQ(model_->headerData(0, Qt::Horizontal).toString(), QStringLiteral("图片地址"));
    EXPECT_EQ(model_->headerData(1, Qt::Horizontal).toString(), QStringLiteral("文件名"));
    EXPECT_EQ(view_->columnWidth(0), 100);
    EXPECT_EQ(view_->columnWidth(1), 80);

    pictures_.AppendPicture("a.jpg", "A");
    pictures_.AppendPicture("b.jpg", "");
    Refresh();
    ASSERT_EQ(model_->rowCount(), 2);
    EXPECT_EQ(model_->index(0, 1).data().toString(), QStringLiteral("A"));
    EXPECT_EQ(model_->index(1, 1).data().toString(), QString());
    EXPECT_TRUE(model_->flags(model_->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model_->flags(model_->index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model_->flags(model_->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model_->index(0, 1).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(label_->text(), QStringLiteral("共2张图片 2张待下载"));
    // A flat list: the rows start at the left edge, one under the other, the columns side by
    // side.
    const QRect first = view_->visualRect(model_->index(0, 0));
    EXPECT_EQ(first.left(), 0);
    EXPECT_EQ(view_->visualRect(model_->index(1, 0)).top(), first.bottom() + 1);
    EXPECT_EQ(view_->visualRect(model_->index(0, 1)).left(), 100);
}

// Two addresses that are no valid text decode to the same shown text; each row still names its
// own record, so 删除 takes exactly the one that was ticked.
TEST_F(ChecklistModelTest, RowsKeepTheExactAddressBytes) {
    const std::string first = "http://x.test/\xff\xfe.jpg";
    const std::string second = "http://x.test/\xfe\xff.jpg";
    const std::string withNul("n\0l.jpg", 7);
    pictures_.AppendPicture(first, "one");
    pictures_.AppendPicture(second, "two");
    pictures_.AppendPicture(withNul, "");
    pictures_.AppendPicture("", "empty");
    Refresh();

    ASSERT_EQ(model_->rowCount(), 4);
    EXPECT_EQ(Shown()[0], Shown()[1]);
    const std::vector<std::string> bytes = {first, second, withNul, ""};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const auto k = static_cast<std::size_t>(row);
        EXPECT_EQ(model_->index(row, 0).data(ChecklistModel::kBytesRole).toByteArray(),
                  QByteArray(bytes[k].data(), static_cast<qsizetype>(bytes[k].size())));
        EXPECT_EQ(adapter_.RowAddress(k), bytes[k]);
    }

    SetCheck(1, true);
    SetCheck(2, true);
    EXPECT_EQ(picking::DeleteCheckedPictures(adapter_, pictures_, builder_), 2u);
    EXPECT_THAT(Listed(), ElementsAre(first, ""));
    EXPECT_EQ(adapter_.RowAddress(0), first);
    EXPECT_EQ(label_->text(), QStringLiteral("共2张图片 2张待下载"));
}

TEST_F(ChecklistModelTest, EveryRebuildClearsTheTicksButAStaleBuildLeavesThem) {
    for (const char* a : {"1.jpg", "2.jpg", "3.jpg"}) pictures_.AppendPicture(a, "");
    const picking::ChecklistBuild stale = builder_.Build();
    Refresh();
    SetCheck(0, true);
    SetCheck(2, true);
    ASSERT_THAT(Checks(), ElementsAre(true, false, true));

    // A build taken before the one on screen arrives late: nothing changes, ticks included.
    EXPECT_FALSE(builder_.Apply(stale, adapter_));
    EXPECT_THAT(Checks(), ElementsAre(true, false, true));

    // A capture's rebuild, with one picture downloaded meanwhile and one new.
    pictures_.MarkDownloaded(1);
    pictures_.AppendPicture("4.jpg", "");
    Refresh();
    EXPECT_THAT(Shown(), ElementsAre("2.jpg", "3.jpg", "4.jpg"));
    EXPECT_THAT(Checks(), ElementsAre(false, false, false));
    EXPECT_EQ(label_->text(), QStringLiteral("共4张图片 3张待下载"));
}

TEST_F(ChecklistModelTest, InvertFlipsEveryRowWithoutRebuilding) {
    for (const char* a : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) pictures_.AppendPicture(a, "");
    Refresh();
    QSignalSpy resets(model_, &QAbstractItemModel::modelReset);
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
        for (int row = 0; row < 4; ++row) SetCheck(row, c.before[static_cast<std::size_t>(row)]);
        picking::InvertPictureChecks(adapter_);
        EXPECT_THAT(Checks(), ElementsAreArray(c.after));
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(pictures_.Size(), 4u);

    // An empty checklist has nothing to flip.
    pictures::PictureList none;
    picking::ChecklistBuilder emptyBuilder(none);
    picking::RefreshPictureViewNow(emptyBuilder, adapter_);
    picking::InvertPictureChecks(adapter_);
    EXPECT_EQ(model_->rowCount(), 0);
}

// The user ticks a row by clicking its box or with the space bar on the current row.
TEST_F(ChecklistModelTest, ClickAndSpaceTickARow) {
    for (const char* a : {"1.jpg", "2.jpg", "3.jpg"}) pictures_.AppendPicture(a, "");
    Refresh();
    panel_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));

    const QModelIndex second = model_->index(1, 0);
    QStyleOptionViewItem option;
    option.initFrom(view_->viewport());
    option.rect = view_->visualRect(second);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        view_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view_);
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_THAT(Checks(), ElementsAre(false, true, false));

    view_->setCurrentIndex(model_->index(2, 0));
    QTest::keyClick(view_, Qt::Key_Space);
    EXPECT_THAT(Checks(), ElementsAre(false, true, true));
    QTest::keyClick(view_, Qt::Key_Space);
    EXPECT_THAT(Checks(), ElementsAre(false, true, false));
    EXPECT_TRUE(adapter_.IsRowChecked(1));
    EXPECT_FALSE(adapter_.IsRowChecked(2));
}

// The list draws and answers keys and clicks as a tree view set up as a report list does: the
// same pixels in each state, the same current row after each key. The tree view laid out every
// row at each rebuild; this view does not, and must not look or act any different for it.
TEST_F(ChecklistModelTest, LooksAndMovesAsATreeViewReportList) {
    for (int k = 0; k < 40; ++k) {
        pictures_.AppendPicture(
            "http://pics.example.test/gallery/set/" + std::to_string(k) + ".jpg",
            "caption " + std::to_string(k));
    }
    Refresh();
    auto* tree = new QTreeView(&panel_);
    tree->setModel(model_);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->header()->setStretchLastSection(false);
    tree->setColumnWidth(0, 100);
    tree->setColumnWidth(1, 80);
    panel_.resize(400, 250);
    tree->setGeometry(205, 32, 190, 189);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(view_), static_cast<QAbstractItemView*>(tree)})
        view->setTextElideMode(Qt::ElideMiddle);
    SetCheck(1, true);
    // Something else has the focus at first, so that neither view starts with a current row.
    auto* elsewhere = new QLabel(&panel_);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    elsewhere->setFocus();
    panel_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
    panel_.activateWindow();

    const auto same = [&](const char* state) {
        SCOPED_TRACE(state);
        EXPECT_EQ(view_->currentIndex().row(), tree->currentIndex().row());
        EXPECT_EQ(view_->verticalScrollBar()->value(), tree->verticalScrollBar()->value());
        EXPECT_EQ(view_->horizontalScrollBar()->value(), tree->horizontalScrollBar()->value());
        EXPECT_TRUE(view_->grab().toImage() == tree->grab().toImage());
    };
    same("a ticked row");
    struct Step {
        const char* name;
        Qt::Key key;
    };
    for (const Step step :
         {Step{"down", Qt::Key_Down}, Step{"down", Qt::Key_Down},
          Step{"page down", Qt::Key_PageDown}, Step{"end", Qt::Key_End},
          Step{"right", Qt::Key_Right}, Step{"page up", Qt::Key_PageUp}, Step{"up", Qt::Key_Up},
          Step{"left", Qt::Key_Left}, Step{"home", Qt::Key_Home}}) {
        // Each view shows its focus in its turn.
        QImage focused[2];
        QModelIndex current[2];
        int k = 0;
        for (QAbstractItemView* view :
             {static_cast<QAbstractItemView*>(view_), static_cast<QAbstractItemView*>(tree)}) {
            view->setFocus();
            QTest::keyClick(view, step.key);
            QApplication::processEvents();
            focused[k] = view->grab().toImage();
            current[k++] = view->currentIndex();
        }
        SCOPED_TRACE(step.name);
        EXPECT_EQ(current[0].row(), current[1].row());
        EXPECT_EQ(current[0], current[1]);
        EXPECT_TRUE(focused[0] == focused[1]);
    }
    // A click selects the row under it in both, down to the row cut at the bottom.
    const int bottom = view_->viewport()->height() - 2;
    ASSERT_EQ(bottom, tree->viewport()->height() - 2);
    for (const QPoint at : {QPoint(60, 30), QPoint(150, 5), QPoint(60, bottom)}) {
        for (QAbstractItemView* view :
             {static_cast<QAbstractItemView*>(view_), static_cast<QAbstractItemView*>(tree)})
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(view_->currentIndex(), tree->currentIndex());
        EXPECT_EQ(view_->selectionModel()->selectedRows(), tree->selectionModel()->selectedRows());
    }
    elsewhere->setFocus();
    same("after clicks");
}

// Scrolled through quickly, the list asks for the preview of every row it passes; the loader
// fetches the newest requests first and lets only the newest few wait, so rows long out of sight
// are never fetched and the work behind a scroll stays bounded.
TEST(PreviewLoaderTest, TheNewestRequestsGoFirstAndOnlyTheNewestWait) {
    testing::TestServer server;
    std::atomic<bool> open{false};
    server.SetFallback([&](const testing::Request&) {
        while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        testing::Reply reply;
        reply.body = "not a picture";
        return reply;
    });
    std::mutex mutex;
    std::vector<std::string> delivered;
    {
        PreviewLoader loader([&](const std::string& address, const QImage& preview) {
            EXPECT_TRUE(preview.isNull());
            std::lock_guard lock(mutex);
            delivered.push_back(address);
        });
        const auto ask = [&](int k) {
            return loader.Request(std::to_string(k), server.Url("/" + std::to_string(k)), "", 30);
        };
        // The first ones keep every loader thread busy with a server that does not answer yet.
        for (int k = 0; k < PreviewLoader::kThreads; ++k) EXPECT_TRUE(ask(k).empty());
        ASSERT_TRUE(server.WaitForRequests(PreviewLoader::kThreads, std::chrono::seconds(10)));
        const int first = PreviewLoader::kThreads;
        const int last = first + static_cast<int>(PreviewLoader::kMostWaiting) + 2;
        std::vector<std::string> dropped;
        for (int k = first; k <= last; ++k) {
            for (std::string& gone : ask(k)) dropped.push_back(std::move(gone));
        }
        EXPECT_THAT(dropped, ElementsAre(std::to_string(first), std::to_string(first + 1),
                                         std::to_string(first + 2)));
        open = true;
        // Every request that was not dropped is answered, once.
        const std::size_t kept = PreviewLoader::kThreads + PreviewLoader::kMostWaiting;
        const auto answered = [&] {
            std::lock_guard lock(mutex);
            return delivered.size();
        };
        for (int wait = 0; wait < 2000 && answered() < kept; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(answered(), kept);
        EXPECT_EQ(std::set<std::string>(delivered.begin(), delivered.end()).size(), kept);
        EXPECT_EQ(server.RequestCount(), kept);
        // Right after the busy ones, the newest.
        const std::vector<testing::Request> served = server.Requests();
        const std::set<std::string> next = {served[first].path, served[first + 1].path};
        EXPECT_EQ(next.count("/" + std::to_string(last)), 1u) << *next.begin();
    }
}

// The scanner's many count notices reach the label as the last of them; a rebuild's count,
// written at once, is never overwritten by a notice that came before it.
// Sorting by the text columns orders by the bytes, rows that tie keep their list order either
// way, and texts that share long beginnings, begin one another or differ only far in are ordered
// as a plain comparison orders them.
TEST_F(ChecklistModelTest, TextColumnsSortAsPlainComparisonsDo) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"http://img.example.test/gallery/2024/0010.jpg", "港口"},
        {"http://img.example.test/gallery/2024/0002.jpg", "harbour"},
        {"http://img.example.test/gallery/2024/0002.jpg?w=1", "harbour"},
        {"http://img.example.test/gallery/2024/0002.jpg?w=0", ""},
        {"http://img.example.test/gallery/2024/00", "Harbour"},
        {"http://img.example.test/gallery/2023/long/name/that/differs/late/a.png", "harbour"},
        {"http://img.example.test/gallery/2023/long/name/that/differs/late/b.png", "港口 2"},
        {"http://img.example.test/gallery/2024/0010.jpg#x", "harbour at night, very long caption"},
        {"http://img.example.test/gallery/2024/0010.jpgA", "harbour at night, very long captioN"},
    };
    for (const auto& [address, caption] : rows) pictures_.AppendPicture(address, caption);
    Refresh();
    model_->SetShowFacts(true);
    for (const int column : {ChecklistModel::kAddressColumn, ChecklistModel::kCaptionColumn}) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            std::vector<std::size_t> expected(rows.size());
            for (std::size_t k = 0; k < rows.size(); ++k) expected[k] = k;
            const auto text = [&](std::size_t k) -> const std::string& {
                return column == ChecklistModel::kAddressColumn ? rows[k].first : rows[k].second;
            };
            std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                return order == Qt::AscendingOrder ? text(a) < text(b) : text(b) < text(a);
            });
            std::vector<std::string> addresses;
            for (const std::size_t k : expected) addresses.push_back(rows[k].first);
            model_->sort(column, order);
            EXPECT_THAT(Shown(), ElementsAreArray(addresses))
                << "column " << column << (order == Qt::AscendingOrder ? " up" : " down");
        }
    }
}

// The columns of the option "显示图片信息": the facts as text, a numeric sort that keeps each
// box with its row and 删除 taking the ticked row, previews asked only for rows shown and at most
// once while kept, and everything back to the two plain columns when the option goes off.
TEST_F(ChecklistModelTest, FactsColumnsShowSortAndAskForPreviews) {
    using pictures::PictureFacts;
    using pictures::PictureType;
    std::vector<std::string> asked;
    model_->SetPreviewRequest([&](const std::string& address) { asked.push_back(address); });
    for (const char* address : {"small.png", "big.jpg", "unknown.gif", "page.jpg", "mid.webp"})
        pictures_.AppendPicture(address, "");
    Refresh();
    model_->SetFacts(
        "small.png",
        {.width = 16, .height = 16, .bytes = 300, .type = PictureType::Png, .settled = true});
    model_->SetFacts("big.jpg", {.width = 1600,
                                 .height = 1200,
                                 .bytes = 250880,
                                 .type = PictureType::Jpeg,
                                 .settled = true});
    model_->SetFacts("page.jpg",
                     {.bytes = 900, .notPicture = pictures::NotPicture::WebPage, .settled = true});
    model_->SetFacts("mid.webp", {.width = 640,
                                  .height = 480,
                                  .bytes = 4 * 1024 * 1024,
                                  .type = PictureType::Webp,
                                  .settled = true});
    EXPECT_EQ(model_->columnCount(), 2);
    EXPECT_FALSE(model_->index(1, ChecklistModel::kSizeColumn).isValid());

    model_->SetShowFacts(true);
    ASSERT_EQ(model_->columnCount(), ChecklistModel::kFactsColumns);
    EXPECT_EQ(model_->headerData(ChecklistModel::kSizeColumn, Qt::Horizontal).toString(),
              QStringLiteral("尺寸"));
    const auto text = [&](int row, int column) {
        return model_->index(row, column).data().toString().toStdString();
    };
    EXPECT_EQ(text(1, ChecklistModel::kSizeColumn), "1600×1200");
    EXPECT_EQ(text(1, ChecklistModel::kBytesColumn), "245 KB");
    EXPECT_EQ(text(1, ChecklistModel::kTypeColumn), "JPEG");
    EXPECT_EQ(text(2, ChecklistModel::kSizeColumn), "");
    EXPECT_EQ(text(3, ChecklistModel::kTypeColumn), "不是图片");
    EXPECT_EQ(text(4, ChecklistModel::kBytesColumn), "4.0 MB");

    SetCheck(0, true);  // small.png
    model_->sort(ChecklistModel::kSizeColumn, Qt::DescendingOrder);
    EXPECT_THAT(Shown(),
                ElementsAre("big.jpg", "mid.webp", "small.png", "unknown.gif", "page.jpg"));
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true, false, false}));
    model_->sort(ChecklistModel::kBytesColumn, Qt::AscendingOrder);
    EXPECT_THAT(Shown(),
                ElementsAre("unknown.gif", "small.png", "page.jpg", "big.jpg", "mid.webp"));
    // A rebuild keeps the order chosen; what is not known sorts first, in list order.
    pictures_.AppendPicture("later.jpg", "");
    Refresh();
    EXPECT_THAT(Shown(), ElementsAre("unknown.gif", "later.jpg", "small.png", "page.jpg", "big.jpg",
                                     "mid.webp"));
    SetCheck(2, true);
    EXPECT_EQ(picking::DeleteCheckedPictures(adapter_, pictures_, builder_), 1u);
    EXPECT_THAT(Listed(),
                ElementsAre("big.jpg", "unknown.gif", "page.jpg", "mid.webp", "later.jpg"));
    EXPECT_THAT(Shown(),
                ElementsAre("unknown.gif", "later.jpg", "page.jpg", "big.jpg", "mid.webp"));

    // Previews: asked once for a row shown, none for what is no picture; a preview kept is given.
    const int big = 3;
    ASSERT_EQ(text(big, 0), "big.jpg");
    model_->index(big, ChecklistModel::kPreviewColumn).data(Qt::DecorationRole);
    model_->index(big, ChecklistModel::kPreviewColumn).data(Qt::DecorationRole);
    model_->index(2, ChecklistModel::kPreviewColumn).data(Qt::DecorationRole);  // page.jpg
    EXPECT_THAT(asked, ElementsAre("big.jpg"));
    QPixmap preview(64, 48);
    preview.fill(Qt::red);
    model_->SetPreview("big.jpg", preview);
    EXPECT_EQ(model_->index(big, ChecklistModel::kPreviewColumn)
                  .data(Qt::DecorationRole)
                  .value<QPixmap>()
                  .size(),
              QSize(64, 48));
    // The cache keeps only the newest previews; one pushed out is asked for again.
    for (std::size_t k = 0; k < ChecklistModel::kPreviewCacheSize; ++k)
        model_->SetPreview("other" + std::to_string(k), QPixmap());
    model_->index(big, ChecklistModel::kPreviewColumn).data(Qt::DecorationRole);
    EXPECT_THAT(asked, ElementsAre("big.jpg", "big.jpg"));
    // A request the loader dropped unanswered is asked again when its row is shown next; one
    // still waiting is not asked twice.
    model_->ForgetPreviewRequest("big.jpg");
    model_->index(big, ChecklistModel::kPreviewColumn).data(Qt::DecorationRole);
    model_->index(big, ChecklistModel::kPreviewColumn).data(Qt::DecorationRole);
    EXPECT_THAT(asked, ElementsAre("big.jpg", "big.jpg", "big.jpg"));

    model_->SetShowFacts(false);
    EXPECT_EQ(model_->columnCount(), 2);
    EXPECT_THAT(Shown(),
                ElementsAre("big.jpg", "unknown.gif", "page.jpg", "mid.webp", "later.jpg"));
}

TEST(CountLabel, TheLastCountsWin) {
    QLabel label;
    CountLabel count(&label);

    count.Post({1, 1});
    count.Post({2, 2});
    EXPECT_EQ(label.text(), QString());
    QApplication::processEvents();
    EXPECT_EQ(label.text(), QStringLiteral("共2张图片 2张待下载"));

    count.Post({3, 3});
    count.Write({4, 4});
    EXPECT_EQ(label.text(), QStringLiteral("共4张图片 4张待下载"));
    QApplication::processEvents();
    EXPECT_EQ(label.text(), QStringLiteral("共4张图片 4张待下载"));

    count.Write({5, 5});
    count.Post({6, 6});
    QApplication::processEvents();
    EXPECT_EQ(label.text(), QStringLiteral("共6张图片 6张待下载"));
}

}  // namespace
}  // namespace vantrel::app
