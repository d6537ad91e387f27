/*
 * Checks PictureList, a list of picture records numbered from one and kept unique by their exact
 * address bytes; each record holds a caption, the page it was first found on and a downloaded
 * flag. Counts give the total and the pending number, which is the total less the downloaded
 * records, and PictureCountText turns them into the label. A count listener runs only on
 * UpdatePictureCount, while a change listener runs once for each change to the pending pictures,
 * and both are called without the lock held. Removal keeps the order of the remaining records and
 * keeps the address index in step. The last test races appends against marks, snapshots and counts
 * on four threads.
 */
#include "pictures/picture_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::pictures {
namespace {

// Gives the addresses of one Snapshot in list order, which is the form most of these tests
// compare.
std::vector<std::string> Addresses(const PictureList& list) {
    std::vector<std::string> out;
    for (const PictureRecord& r : list.Snapshot()) out.push_back(r.address);
    return out;
}

// A repeated address makes AppendPicture return false and leaves the first record as it was.
// Capitals and blanks count, so "A.jpg" and " a.jpg" are new pictures. The empty address is listed
// once, like any other.
TEST(PictureList, AddressesAreUniqueByteForByte) {
    PictureList list;
    EXPECT_TRUE(list.AppendPicture("a.jpg", "first"));
    EXPECT_FALSE(list.AppendPicture("a.jpg", "again"));
    EXPECT_TRUE(list.AppendPicture("A.jpg", ""));   // other capitals: another picture
    EXPECT_TRUE(list.AppendPicture(" a.jpg", ""));  // nothing is trimmed
    EXPECT_TRUE(list.AppendPicture("", "no address"));
    EXPECT_FALSE(list.AppendPicture("", "second empty one"));

    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"a.jpg", "A.jpg", " a.jpg", ""}));
    EXPECT_EQ(list.RecordAt(1)->caption, "first");  // the first caption stays
    EXPECT_TRUE(list.IsPictureListed(""));
    EXPECT_FALSE(list.IsPictureListed("a.JPG"));
}

// The page argument may be left out, in which case the record's page is empty. A duplicate append
// does not replace the page already stored.
TEST(PictureList, ARecordKeepsThePageItWasFirstFoundOn) {
    PictureList list;
    list.AppendPicture("a.jpg", "a", "http://pics.test/list_1.html");
    EXPECT_FALSE(list.AppendPicture("a.jpg", "a", "http://pics.test/list_2.html"));
    list.AppendPicture("b.jpg", "b");
    EXPECT_EQ(list.RecordAt(1)->page, "http://pics.test/list_1.html");
    EXPECT_EQ(list.RecordAt(2)->page, "");
    // Removing a record before it leaves the page with its picture.
    list.RemoveAddresses({"a.jpg"});
    // After "a.jpg" is removed the list holds "b.jpg" and then "c.jpg", so records[1] is the new
    // record, carrying the page it was given.
    list.AppendPicture("c.jpg", "c", "http://pics.test/content_3.html");
    const std::vector<PictureRecord> records = list.Snapshot();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].page, "http://pics.test/content_3.html");
}

// Position 0 and any position past Size name no record: RecordAt gives no value there, and
// MarkDownloaded returns false.
TEST(PictureList, PositionsCountFromOne) {
    PictureList list;
    list.AppendPicture("1.jpg", "one");
    list.AppendPicture("2.jpg", "two");
    EXPECT_FALSE(list.RecordAt(0).has_value());
    EXPECT_EQ(list.RecordAt(1)->address, "1.jpg");
    EXPECT_EQ(list.RecordAt(2)->caption, "two");
    EXPECT_FALSE(list.RecordAt(2)->downloaded);
    EXPECT_FALSE(list.RecordAt(3).has_value());
    EXPECT_FALSE(list.MarkDownloaded(0));
    EXPECT_FALSE(list.MarkDownloaded(3));
    EXPECT_TRUE(list.MarkDownloaded(2));
    EXPECT_TRUE(list.RecordAt(2)->downloaded);
    EXPECT_FALSE(list.RecordAt(1)->downloaded);
}

// With 10 records all marked, the total is 10 and 0 are pending. Downloaded records keep their
// address blocked, and adding "11.jpg" makes 11 in total with 1 pending.
TEST(PictureList, DownloadedRecordsStillCountAndBlockTheirAddress) {
    PictureList list;
    for (int i = 1; i <= 10; ++i) list.AppendPicture(std::to_string(i) + ".jpg", "");
    for (std::size_t p = 1; p <= 10; ++p) list.MarkDownloaded(p);
    list.MarkDownloaded(4);  // marking twice changes nothing
    EXPECT_EQ(PictureCountText(list.Counts()), "共10张图片 0张待下载");

    EXPECT_FALSE(list.AppendPicture("3.jpg", "found again"));
    EXPECT_EQ(list.Counts().total, 10u);
    EXPECT_TRUE(list.AppendPicture("11.jpg", ""));
    EXPECT_EQ(PictureCountText(list.Counts()), "共11张图片 1张待下载");
}

// The two-argument MarkDownloaded marks a record only if the given position still holds that
// address. Once "a" is removed, position 2 holds "c", so (2, "b") fails, (1, "b") succeeds, and
// only "c" stays pending.
TEST(PictureList, MarksByAddressOnlyWhileThePositionStillHoldsIt) {
    PictureList list;
    list.AppendPicture("a", "");
    list.AppendPicture("b", "");
    list.AppendPicture("c", "");
    list.RemoveAddresses({"a"});  // "b" moves from position 2 to 1
    EXPECT_FALSE(list.MarkDownloaded(2, "b"));
    EXPECT_FALSE(list.RecordAt(2)->downloaded);
    EXPECT_TRUE(list.MarkDownloaded(1, "b"));
    EXPECT_TRUE(list.RecordAt(1)->downloaded);
    EXPECT_EQ(list.Counts().pending, 1u);
}

TEST(PictureCountText, WritesBothNumbersWithOneBlank) {
    EXPECT_EQ(PictureCountText({12, 5}), "共12张图片 5张待下载");
    EXPECT_EQ(PictureCountText({0, 0}), "共0张图片 0张待下载");
    EXPECT_EQ(PictureCountText({1000000, 999999}), "共1000000张图片 999999张待下载");
}

// RemoveAddresses returns how many records it actually removed: "not listed" is skipped, so 2 of
// 3. The downloaded "3" goes with them, which leaves all three remaining records pending, and the
// positions close up so that "4" is now at 2.
TEST(PictureList, RemovesTheGivenRecordsAndKeepsTheOrderOfTheRest) {
    PictureList list;
    for (const char* a : {"1", "2", "3", "4", "5"}) list.AppendPicture(a, std::string("c") + a);
    list.MarkDownloaded(3);

    EXPECT_EQ(list.RemoveAddresses({"2", "3", "not listed"}), 2u);
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"1", "4", "5"}));
    EXPECT_EQ(list.RecordAt(2)->caption, "c4");
    // The removed downloaded record no longer counts as downloaded.
    EXPECT_EQ(PictureCountText(list.Counts()), "共3张图片 3张待下载");

    // The index follows the removal: removed addresses may come back, the others still block.
    EXPECT_FALSE(list.IsPictureListed("2"));
    // A removed address can be listed again and goes to the end of the list.
    EXPECT_TRUE(list.AppendPicture("2", "back"));
    for (const char* a : {"1", "4", "5", "2"}) EXPECT_FALSE(list.AppendPicture(a, "dup")) << a;
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"1", "4", "5", "2"}));

    // An empty removal removes nothing and leaves the size as it was.
    EXPECT_EQ(list.RemoveAddresses({}), 0u);
    EXPECT_EQ(list.Size(), 4u);
}

// A checked row whose record is gone already names no record: nothing at all may change.
TEST(PictureList, RemovingOnlyUnlistedAddressesLeavesEveryRecordIntact) {
    PictureList list;
    list.AppendPicture("a.jpg", "cat");
    list.AppendPicture("b.jpg", "dog");
    list.MarkDownloaded(2);

    // Removal also matches byte for byte, so "A.jpg" does not remove "a.jpg".
    EXPECT_EQ(list.RemoveAddresses({"gone.jpg", "A.jpg"}), 0u);
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(list.RecordAt(1)->caption, "cat");
    EXPECT_EQ(list.RecordAt(2)->caption, "dog");
    EXPECT_TRUE(list.RecordAt(2)->downloaded);
    EXPECT_EQ(PictureCountText(list.Counts()), "共2张图片 1张待下载");
    EXPECT_FALSE(list.AppendPicture("a.jpg", "again"));
}

TEST(PictureList, IndexSurvivesRemovalOfLongAndShortAddresses) {
    // Long addresses live on the heap, short ones inside the record; both must still be found
    // after the records behind them have moved.
    PictureList list;
    std::vector<std::string> kept;
    // Odd i gives a long address and even i a short one. Every i divisible by 3 (0, 3, …, 198) is
    // removed, which is 67 removals of both kinds, leaving 133 records in their first order.
    for (int i = 0; i < 200; ++i) {
        std::string a = i % 2 ? "http://pictures.example.test/albums/2024/" + std::to_string(i)
                              : std::to_string(i);
        list.AppendPicture(a, "");
        if (i % 3 != 0) kept.push_back(a);
    }
    std::vector<std::string> doomed;
    for (int i = 0; i < 200; i += 3)
        doomed.push_back(i % 2 ? "http://pictures.example.test/albums/2024/" + std::to_string(i)
                               : std::to_string(i));
    EXPECT_EQ(list.RemoveAddresses(doomed), doomed.size());
    EXPECT_EQ(Addresses(list), kept);
    for (const auto& a : kept) EXPECT_TRUE(list.IsPictureListed(a)) << a;
    for (const auto& a : doomed) EXPECT_FALSE(list.IsPictureListed(a)) << a;
}

// The count listener is called only from UpdatePictureCount, with the counts passed as a value.
// Clearing it with nullptr stops the calls.
TEST(PictureList, CountListenerGetsTheCounts) {
    PictureList list;
    list.UpdatePictureCount();  // no listener yet: nothing happens

    std::vector<std::string> labels;
    list.SetCountListener([&](PictureCounts counts) {
        labels.push_back(PictureCountText(counts));
        // The listener runs without the lock, so it may read the list.
        EXPECT_EQ(list.Size(), labels.size() - 1);
    });
    list.UpdatePictureCount();
    list.AppendPicture("a", "");  // appending alone does not rewrite the label
    EXPECT_EQ(labels.size(), 1u);
    list.UpdatePictureCount();
    EXPECT_EQ(labels, (std::vector<std::string>{"共0张图片 0张待下载", "共1张图片 1张待下载"}));

    list.SetCountListener(nullptr);
    list.UpdatePictureCount();
    EXPECT_EQ(labels.size(), 2u);
}

// Whatever the kept pending pictures see changes tells the change listener once: an append, a
// first mark, a removal; nothing that leaves the pending pictures as they were does.
TEST(PictureList, ChangeListenerHearsEveryChangeOfThePendingPictures) {
    PictureList list;
    int changes = 0;
    // The listener reads Size from inside the call; if the list still held its lock at that point,
    // this would block.
    list.SetChangeListener([&] {
        ++changes;
        list.Size();  // without the lock: reading the list again does not deadlock
    });
    struct Step {
        const char* name;
        std::function<void()> act;
        int heard;
    };
    // Traced step by step: a first mark counts, a second mark of "a" does not because it is
    // already downloaded, and (1, "b") does not because position 1 holds "a". Removing two records
    // at once is heard only once.
    const Step steps[] = {
        {"append", [&] { list.AppendPicture("a", "", "p", "t"); }, 1},
        {"append the same address", [&] { list.AppendPicture("a", "x"); }, 0},
        {"append another", [&] { list.AppendPicture("b", ""); }, 1},
        {"mark", [&] { list.MarkDownloaded(1); }, 1},
        {"mark again", [&] { list.MarkDownloaded(1, "a"); }, 0},
        {"mark by address", [&] { list.MarkDownloaded(2, "b"); }, 1},
        {"mark a moved position", [&] { list.MarkDownloaded(1, "b"); }, 0},
        {"remove nothing listed", [&] { list.RemoveAddresses({"z"}); }, 0},
        {"remove",
         [&] {
             list.RemoveAddresses({"a", "b"});
         },
         1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = changes;
        step.act();
        EXPECT_EQ(changes - before, step.heard);
    }
    // Appends still work with no change listener. "c" lands at position 1 because the list is
    // empty after the last step.
    list.SetChangeListener(nullptr);
    list.AppendPicture("c", "");
    EXPECT_EQ(list.RecordAt(1)->address, "c");
}

// Appends on one thread while others snapshot, read and mark. Without the lock this corrupts the
// containers (crash or torn snapshots) or loses marks (wrong pending count).
TEST(PictureList, AppendsWhileOtherThreadsSnapshotAndMark) {
    // Each address is appended once, in order. Every seventh step also appends 0.jpg again, and
    // that append must be refused, so snapshot slot k must always hold address k.
    constexpr int kPictures = 60000;
    PictureList list;
    std::atomic<bool> done{false};
    std::atomic<int> tornSnapshots{0};
    std::atomic<int> running{0};
    // Each of the four threads bumps running and then spins until all four have arrived, so the
    // markers and the reader overlap the appender from its first append.
    auto startTogether = [&] {
        ++running;
        while (running < 4) std::this_thread::yield();
    };

    std::thread appender([&] {
        startTogether();
        for (int i = 0; i < kPictures; ++i) {
            list.AppendPicture("http://pictures.example.test/" + std::to_string(i) + ".jpg",
                               "caption " + std::to_string(i));
            if (i % 7 == 0) list.AppendPicture("http://pictures.example.test/0.jpg", "dup");
        }
        done = true;
    });
    // Marks every stride-th position up to the current size. Strides 3 and 2 both hit positions 1,
    // 7, 13 and so on, so the same record is marked from two threads.
    auto marker = [&](std::size_t stride) {
        startTogether();
        while (!done) {
            const std::size_t n = list.Size();
            for (std::size_t p = 1; p <= n; p += stride) list.MarkDownloaded(p);
            list.UpdatePictureCount();
        }
    };
    std::thread marker1(marker, 3);
    std::thread marker2(marker, 2);
    std::thread reader([&] {
        startTogether();
        while (!done) {
            const std::vector<PictureRecord> snap = list.Snapshot();
            // A consistent snapshot is a prefix of the appends, so any slot whose address or
            // caption differs from its index counts as torn.
            for (std::size_t k = 0; k < snap.size(); ++k) {
                const std::string expected =
                    "http://pictures.example.test/" + std::to_string(k) + ".jpg";
                if (snap[k].address != expected ||
                    snap[k].caption != "caption " + std::to_string(k)) {
                    ++tornSnapshots;
                    break;
                }
            }
            const PictureCounts c = list.Counts();
            // Pending above total can only come from counts read halfway through a change.
            if (c.pending > c.total) ++tornSnapshots;
        }
    });
    std::atomic<int> labels{0};
    // The listener is set while the other threads are already running, which races with
    // UpdatePictureCount. The number of labels is never checked.
    list.SetCountListener([&](PictureCounts) { ++labels; });

    appender.join();
    marker1.join();
    marker2.join();
    reader.join();

    EXPECT_EQ(tornSnapshots, 0);
    const std::vector<PictureRecord> all = list.Snapshot();
    // Exactly kPictures records must remain, because every duplicate was refused. Pending must
    // equal the total less the downloaded records, which fails if a mark went missing from the
    // counts.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kPictures));
    std::set<std::string> unique;
    std::size_t downloaded = 0;
    for (const PictureRecord& r : all) {
        unique.insert(r.address);
        if (r.downloaded) ++downloaded;
    }
    EXPECT_EQ(unique.size(), all.size());
    EXPECT_EQ(list.Counts().pending, all.size() - downloaded);
}

}  // namespace
}  // namespace vantrel::pictures
