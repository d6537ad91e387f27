// The writer of a run: what waits for it is bounded by bytes, every picture takes its name only
// once synced, and the records are concluded in the order they came.

#include "download/picture_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/download_worker.h"
#include "download_fixtures.h"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::TempRoot;
using testing::Tree;
namespace fs = testing::fs;

class PictureWriterTest : public ::testing::Test {
  protected:
    PictureItem Item(std::size_t position, std::string body,
                     PictureOutcome outcome = PictureOutcome::Saved) {
        PictureItem item;
        item.position = position;
        item.address = "http://img.test/" + std::to_string(position) + ".jpg";
        item.folder = folder;
        item.fileName = "p" + std::to_string(position) + ".jpg";
        item.outcome = outcome;
        item.body = std::move(body);
        return item;
    }

    TempRoot root;
    FolderResult folder = PictureFolder(root.path(), "http://pics.test/");
    std::mutex mutex;
    std::vector<std::string> concluded;  // "<position> <outcome>", in the order concluded
};

TEST_F(PictureWriterTest, BodiesWaitingAreBoundedByBytes) {
    ASSERT_TRUE(folder.ready);
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    PictureWriter writer(
        [&](const PictureItem& item) {
            std::unique_lock lock(mutex);
            // The disk is slow: the first record holds the writer until the test lets it go.
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
            concluded.push_back(std::to_string(item.position));
        },
        true, 100 * 1024);
    writer.Push(Item(1, std::string(40 * 1024, 'a')));
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }

    std::atomic<int> pushed{0};
    std::thread fetches([&] {
        for (std::size_t i = 2; i <= 10; ++i) {
            writer.Push(Item(i, std::string(40 * 1024, static_cast<char>('a' + i))));
            ++pushed;
        }
        // One body larger than the bound still passes, alone.
        writer.Push(Item(11, std::string(300 * 1024, 'z')));
        ++pushed;
    });
    std::this_thread::sleep_for(100ms);
    // Two more bodies fit the bound while the writer is held; the third waits for room.
    EXPECT_EQ(pushed.load(), 2);
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    changed.notify_all();
    fetches.join();
    writer.Close();

    EXPECT_LE(writer.PeakQueuedBytes(), 300u * 1024);
    std::vector<std::string> inOrder;
    for (int i = 1; i <= 11; ++i) inOrder.push_back(std::to_string(i));
    EXPECT_EQ(concluded, inOrder);
    EXPECT_EQ(Tree(folder.path).size(), 11u);  // the pictures, no temporary
    EXPECT_EQ(ReadFile(folder.path + "/p11.jpg"), std::string(300 * 1024, 'z'));
}

TEST_F(PictureWriterTest, FailuresAndWritesKeepTheirOrder) {
    ASSERT_TRUE(folder.ready);
    // A folder in the way of one picture's name: that one fails at its commit.
    fs::create_directories(folder.path + "/p3.jpg/inside");
    {
        PictureWriter writer([&](const PictureItem& item) {
            std::lock_guard lock(mutex);
            concluded.push_back(std::to_string(item.position) +
                                (item.outcome == PictureOutcome::Saved ? " saved" : " failed"));
        });
        writer.Push(Item(1, "one"));
        writer.Push(Item(2, "", PictureOutcome::FetchFailed));
        writer.Push(Item(3, "three"));
        writer.Push(Item(4, "four"));
    }
    EXPECT_EQ(concluded, (std::vector<std::string>{"1 saved", "2 failed", "3 failed", "4 saved"}));
    EXPECT_EQ(ReadFile(folder.path + "/p4.jpg"), "four");
    EXPECT_EQ(Tree(folder.path),
              (std::vector<std::string>{"p1.jpg", "p3.jpg", "p3.jpg/inside", "p4.jpg"}));
}

}  // namespace
}  // namespace vantrel::download
