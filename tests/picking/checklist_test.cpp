#include "picking/checklist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "pictures/picture_list.h"

namespace vantrel::picking {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeChecklistView;
using ::testing::IsEmpty;

void Append(pictures::PictureList& list, std::initializer_list<const char*> addresses) {
    for (const char* a : addresses) list.AppendPicture(a, std::string("cap ") + a);
}

TEST(ChecklistRows, ShowOnlyPendingRecordsInListOrder) {
    const std::vector<pictures::PictureRecord> records = {
        {"a.jpg", "A", false}, {"b.jpg", "", true}, {"c.jpg", "C", false}, {"", "", false}};
    const ChecklistTable rows = ChecklistRows(records);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].address, "a.jpg");
    EXPECT_EQ(rows[0].caption, "A");
    EXPECT_EQ(rows[1].address, "c.jpg");
    EXPECT_EQ(rows[2].address, "");
}

// The rows share one block of bytes; each row must still give back exactly its own texts,
// empty ones and ones holding a NUL byte included.
TEST(ChecklistTable, RowsGiveBackTheirExactTexts) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"", ""},
        {"a.jpg", ""},
        {"", "caption only"},
        {std::string("n\0l.jpg", 7), std::string("\0", 1)},
        {"http://x.test/\xff\xfe.jpg", "图"},
    };
    ChecklistTable table;
    for (const auto& [address, caption] : texts) table.Append(address, caption);
    ASSERT_EQ(table.size(), texts.size());
    for (std::size_t row = 0; row < texts.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table[row].address, texts[row].first);
        EXPECT_EQ(table[row].caption, texts[row].second);
    }
    // A table handed on keeps its rows.
    const ChecklistTable moved = std::move(table);
    EXPECT_EQ(moved[4].address, texts[4].first);
    EXPECT_TRUE(ChecklistTable().empty());
}

TEST(ChecklistBuilder, RefreshShowsPendingRowsUncheckedAndTheLabel) {
    pictures::PictureList list;
    Append(list, {"1.jpg", "2.jpg", "3.jpg"});
    list.MarkDownloaded(2);
    ChecklistBuilder builder(list);
    FakeChecklistView view;
    view.rows = {{"stale", ""}};
    view.checked = {true};

    RefreshPictureViewNow(builder, view);

    EXPECT_THAT(view.Addresses(), ElementsAre("1.jpg", "3.jpg"));
    EXPECT_EQ(view.rows[1].caption, "cap 3.jpg");
    EXPECT_THAT(view.checked, ElementsAre(false, false));
    EXPECT_EQ(view.countText, "共3张图片 2张待下载");
}

TEST(ChecklistBuilder, EmptyListGivesAnEmptyViewAndAZeroLabel) {
    pictures::PictureList list;
    ChecklistBuilder builder(list);
    FakeChecklistView view;
    RefreshPictureViewNow(builder, view);
    EXPECT_THAT(view.rows, IsEmpty());
    EXPECT_EQ(view.countText, "共0张图片 0张待下载");
}

// Two rebuilds overlap: the one built from the later snapshot must stay on screen, whichever
// of the two reaches the GUI thread last.
TEST(ChecklistBuilder, AnOlderBuildNeverReplacesANewerOne) {
    pictures::PictureList list;
    ChecklistBuilder builder(list);
    Append(list, {"a.jpg"});
    const ChecklistBuild older = builder.Build();
    Append(list, {"b.jpg"});
    const ChecklistBuild newer = builder.Build();
    EXPECT_LT(older.generation, newer.generation);

    FakeChecklistView view;
    EXPECT_TRUE(builder.Apply(newer, view));
    EXPECT_FALSE(builder.Apply(older, view));
    EXPECT_THAT(view.Addresses(), ElementsAre("a.jpg", "b.jpg"));
    EXPECT_EQ(view.countText, "共2张图片 2张待下载");
    EXPECT_EQ(view.replaced, 1);

    // In order, both are applied and the newer ends on screen.
    FakeChecklistView inOrder;
    ChecklistBuilder second(list);
    const ChecklistBuild first = second.Build();
    Append(list, {"c.jpg"});
    const ChecklistBuild last = second.Build();
    EXPECT_TRUE(second.Apply(first, inOrder));
    EXPECT_TRUE(second.Apply(last, inOrder));
    EXPECT_THAT(inOrder.Addresses(), ElementsAre("a.jpg", "b.jpg", "c.jpg"));
}

// Rebuilds on worker threads while the list grows; the builds arrive in any order. After the
// last rebuild the view must show the whole list.
TEST(ChecklistRefresher, ConcurrentRebuildsEndOnTheLatestList) {
    pictures::PictureList list;
    ChecklistBuilder builder(list);
    std::mutex deliveredMutex;
    std::vector<ChecklistBuild> delivered;
    {
        ChecklistRefresher refresher(builder, [&](ChecklistBuild build) {
            std::lock_guard lock(deliveredMutex);
            delivered.push_back(std::move(build));
        });
        for (int i = 0; i < 40; ++i) {
            list.AppendPicture("p" + std::to_string(i) + ".jpg", "");
            refresher.Start();
        }
        refresher.WaitIdle();
        EXPECT_EQ(delivered.size(), 40u);
        refresher.Start();
    }  // the destructor waits for the last build

    ASSERT_EQ(delivered.size(), 41u);
    FakeChecklistView view;
    // Hand them to the "GUI" newest first: only the first is applied.
    std::sort(delivered.begin(), delivered.end(),
              [](const ChecklistBuild& a, const ChecklistBuild& b) {
                  return a.generation > b.generation;
              });
    int applied = 0;
    for (const ChecklistBuild& build : delivered) applied += builder.Apply(build, view) ? 1 : 0;
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(view.rows.size(), 40u);
    EXPECT_EQ(view.rows.back().address, "p39.jpg");
    EXPECT_EQ(view.countText, "共40张图片 40张待下载");
}

// Builds wait for the GUI thread together; it gets only the newest of them, whatever the order
// in which they came, and is asked to come once for all that came meanwhile.
TEST(PendingChecklistBuild, TheGuiThreadTakesOnlyTheNewestBuild) {
    pictures::PictureList list;
    ChecklistBuilder builder(list);
    Append(list, {"a.jpg"});
    ChecklistBuild first = builder.Build();
    Append(list, {"b.jpg"});
    ChecklistBuild second = builder.Build();
    Append(list, {"c.jpg"});
    ChecklistBuild third = builder.Build();
    const std::uint64_t newest = third.generation;

    PendingChecklistBuild pending;
    EXPECT_FALSE(pending.Take().has_value());
    EXPECT_TRUE(pending.Offer(std::move(second)));
    EXPECT_FALSE(pending.Offer(std::move(third)));
    EXPECT_FALSE(pending.Offer(std::move(first)));  // older than the one waiting: dropped
    std::optional<ChecklistBuild> taken = pending.Take();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->generation, newest);
    EXPECT_EQ(taken->rows.size(), 3u);
    EXPECT_FALSE(pending.Take().has_value());

    // Once taken, the next build asks for the GUI thread again.
    EXPECT_TRUE(pending.Offer(builder.Build()));
}

// Rebuilds on worker threads while the list grows, with a "GUI thread" that takes whenever it is
// asked to. However the builds interleave, the view ends on the whole list.
TEST(PendingChecklistBuild, ConcurrentRebuildsEndOnTheLatestList) {
    pictures::PictureList list;
    ChecklistBuilder builder(list);
    PendingChecklistBuild pending;
    std::mutex askedMutex;
    int asked = 0;
    {
        ChecklistRefresher refresher(builder, [&](ChecklistBuild build) {
            if (!pending.Offer(std::move(build))) return;
            std::lock_guard lock(askedMutex);
            ++asked;
        });
        FakeChecklistView view;
        for (int i = 0; i < 40; ++i) {
            list.AppendPicture("p" + std::to_string(i) + ".jpg", "");
            refresher.Start();
            if (i % 7 == 0) {
                if (auto build = pending.Take()) builder.Apply(std::move(*build), view);
            }
        }
        refresher.WaitIdle();
        if (auto build = pending.Take()) builder.Apply(std::move(*build), view);
        EXPECT_EQ(view.rows.size(), 40u);
        EXPECT_EQ(view.rows.back().address, "p39.jpg");
        EXPECT_EQ(view.countText, "共40张图片 40张待下载");
        EXPECT_LE(view.replaced, asked);
    }
}

TEST(DeleteCheckedPictures, RemovesTheCheckedRowsAndRebuilds) {
    pictures::PictureList list;
    Append(list, {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
    ChecklistBuilder builder(list);
    FakeChecklistView view;
    RefreshPictureViewNow(builder, view);
    view.Check({1, 2});

    EXPECT_EQ(DeleteCheckedPictures(view, list, builder), 2u);

    EXPECT_THAT(view.Addresses(), ElementsAre("1.jpg", "4.jpg", "5.jpg"));
    EXPECT_THAT(view.checked, ElementsAre(false, false, false));
    EXPECT_EQ(view.countText, "共3张图片 3张待下载");
    EXPECT_EQ(list.Size(), 3u);
}

TEST(DeleteCheckedPictures, NothingCheckedStillRebuilds) {
    pictures::PictureList list;
    Append(list, {"1.jpg", "2.jpg"});
    ChecklistBuilder builder(list);
    FakeChecklistView view;
    RefreshPictureViewNow(builder, view);
    list.AppendPicture("3.jpg", "");

    EXPECT_EQ(DeleteCheckedPictures(view, list, builder), 0u);
    EXPECT_EQ(list.Size(), 3u);
    EXPECT_EQ(view.replaced, 2);
    EXPECT_THAT(view.Addresses(), ElementsAre("1.jpg", "2.jpg", "3.jpg"));
}

// After a download run only new pictures are shown; deleting the first row removes exactly that
// picture, never a downloaded one that stands before it in the list.
TEST(DeleteCheckedPictures, DownloadedRecordsAreNeverHit) {
    pictures::PictureList list;
    Append(list, {"old1.jpg", "old2.jpg"});
    list.MarkDownloaded(1);
    list.MarkDownloaded(2);
    Append(list, {"new1.jpg", "new2.jpg"});
    ChecklistBuilder builder(list);
    FakeChecklistView view;
    RefreshPictureViewNow(builder, view);
    view.Check({0});

    DeleteCheckedPictures(view, list, builder);

    std::vector<std::string> left;
    for (const auto& r : list.Snapshot()) left.push_back(r.address);
    EXPECT_THAT(left, ElementsAre("old1.jpg", "old2.jpg", "new2.jpg"));
    EXPECT_THAT(view.Addresses(), ElementsAre("new2.jpg"));
    EXPECT_EQ(view.countText, "共3张图片 1张待下载");
}

// Rows are matched by their address, so a record downloaded after the rows were shown does not
// shift the choice onto its neighbour.
TEST(DeleteCheckedPictures, AListChangedSinceTheRefreshDeletesWhatTheRowsShow) {
    pictures::PictureList list;
    Append(list, {"1.jpg", "2.jpg", "3.jpg"});
    ChecklistBuilder builder(list);
    FakeChecklistView view;
    RefreshPictureViewNow(builder, view);
    view.Check({1});
    list.MarkDownloaded(1);  // the download worker got to the first record meanwhile
    const ChecklistBuild beforeDelete = builder.Build();

    DeleteCheckedPictures(view, list, builder);

    EXPECT_TRUE(list.IsPictureListed("1.jpg"));
    EXPECT_FALSE(list.IsPictureListed("2.jpg"));
    EXPECT_TRUE(list.IsPictureListed("3.jpg"));
    EXPECT_THAT(view.Addresses(), ElementsAre("3.jpg"));
    // A worker's rebuild taken before the delete arrives late and is dropped.
    EXPECT_FALSE(builder.Apply(beforeDelete, view));
    EXPECT_THAT(view.Addresses(), ElementsAre("3.jpg"));
}

TEST(InvertPictureChecks, InvertsEveryRow) {
    struct Case {
        std::vector<bool> before;
        std::vector<bool> after;
    };
    const Case cases[] = {
        {{true, false, true, false}, {false, true, false, true}},
        {{false, false, false, false}, {true, true, true, true}},
        {{true, true, true, true}, {false, false, false, false}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        FakeChecklistView view;
        view.rows.resize(c.before.size());
        view.checked = c.before;
        InvertPictureChecks(view);
        EXPECT_THAT(view.checked, ElementsAreArray(c.after));
        EXPECT_EQ(view.replaced, 0);
    }
}

}  // namespace
}  // namespace vantrel::picking
