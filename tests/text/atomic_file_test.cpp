/*
 * Tests WriteFileAtomically, the staged PendingFile steps and RemoveStaleTemporaryFiles, each test
 * inside a fresh temporary folder of its own. Besides the returned WriteStatus, most tests compare
 * Names() with the exact expected list, so a temporary file that a write or a failure leaves
 * behind makes the test fail.
 */
#include "text/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/file_size_limit.h"

namespace vantrel::text {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern string itself becomes the
        // folder's name; a separate folder per test keeps Names() free of other tests' files.
        std::string pattern = (fs::temp_directory_path() / "vantrel-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // remove_all also clears whatever a failed assertion left in the folder.
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Read in binary mode so the bytes come back unchanged; a file that cannot be opened reads
        // as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every name in the folder: a temporary file left behind shows up here.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // Sorted so that comparisons with literal vectors do not depend on the order the directory
        // lists its entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesTheWholeFileAndLeavesNothingElse) {
    const std::string path = Path("a.jpg");
    // A 100000-byte file replaced by "short" must read back as exactly those 5 bytes, so the new
    // file takes the name rather than being written over the old bytes.
    ASSERT_EQ(WriteFileAtomically(path, std::string(100000, 'x')), WriteStatus::Written);
    ASSERT_EQ(WriteFileAtomically(path, "short"), WriteStatus::Written);
    EXPECT_EQ(Read(path), "short");
    // Empty content still yields a regular file under the final name.
    ASSERT_EQ(WriteFileAtomically(Path("empty"), ""), WriteStatus::Written);
    EXPECT_TRUE(fs::is_regular_file(Path("empty")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "empty"}));
}

TEST_F(AtomicFileTest, TheFileGetsThePermissionsAskedFor) {
    // A known mask of 022 makes the result independent of the caller's mask: the file written
    // without a mode is expected to read 0644.
    const mode_t oldMask = umask(022);
    ASSERT_EQ(WriteFileAtomically(Path("secret"), "c=1", 0600), WriteStatus::Written);
    ASSERT_EQ(WriteFileAtomically(Path("shared"), "x"), WriteStatus::Written);
    umask(oldMask);
    struct stat st {};
    ASSERT_EQ(stat(Path("secret").c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits from st_mode and keeps only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Path("shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AtomicFileTest, EveryFailureLeavesWhatStoodThereAndNoTemporaryFile) {
    const std::string path = Path("keep.ini");
    ASSERT_EQ(WriteFileAtomically(path, "old"), WriteStatus::Written);

    {
        // The limit lasts only for this inner scope, so the Read below runs without it and must
        // find the old contents.
        const testing::FileSizeLimit limit(4);
        EXPECT_EQ(WriteFileAtomically(path, "much longer than four bytes"),
                  WriteStatus::WriteFailed);
    }
    EXPECT_EQ(Read(path), "old");

    // A folder holding the final name cannot be replaced by a file.
    fs::create_directories(Path("taken") + "/inside");
    // A folder standing at the final name gives RenameFailed, and the folder and its contents stay
    // untouched.
    EXPECT_EQ(WriteFileAtomically(Path("taken"), "new"), WriteStatus::RenameFailed);
    EXPECT_TRUE(fs::is_directory(Path("taken") + "/inside"));

    // A missing parent folder gives CannotCreate, the earliest of the three failures.
    EXPECT_EQ(WriteFileAtomically(Path("missing/x"), "new"), WriteStatus::CannotCreate);
    // None of the three failures left a temporary name in the folder.
    EXPECT_EQ(Names(), (std::vector<std::string>{"keep.ini", "taken"}));
}

// The steps of a batched write: until its commit a written file stands under a temporary name
// only, and one never committed leaves nothing; a sync may come from another thread.
TEST_F(AtomicFileTest, StagedFilesTakeTheirNameOnlyWhenCommitted) {
    const std::string path = Path("a.jpg");
    ASSERT_EQ(WriteFileAtomically(path, "old"), WriteStatus::Written);
    const int folder = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);

    // kept outlives the inner scope; dropped is destroyed at its closing brace without a commit,
    // which removes its temporary.
    PendingFile kept;
    {
        PendingFile dropped;
        ASSERT_EQ(dropped.Write(folder, "a.jpg", "dropped"), WriteStatus::Written);
        ASSERT_EQ(kept.Write(folder, "a.jpg", "new"), WriteStatus::Written);
        // Both writers target "a.jpg", yet each uses its own temporary name.
        EXPECT_EQ(Names().size(), 3u);  // a.jpg and the two temporaries
    }
    close(folder);  // the pending file keeps its own descriptor of the folder
    EXPECT_EQ(Read(path), "old");
    // Only a.jpg and kept's temporary remain after dropped is destroyed.
    EXPECT_EQ(Names().size(), 2u);

    // Moving hands the staged file over; the moved-from object holds nothing afterwards.
    PendingFile moved = std::move(kept);
    EXPECT_FALSE(kept.Holds());
    // Sync runs on another thread, Commit on this one.
    std::thread([&] { EXPECT_EQ(moved.Sync(), WriteStatus::Written); }).join();
    EXPECT_EQ(moved.Commit(), WriteStatus::Written);
    EXPECT_FALSE(moved.Holds());
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg"}));

    // A failed commit removes its temporary and reports why.
    fs::create_directories(Path("taken") + "/inside");
    PendingFile blocked;
    const int again = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(blocked.Write(again, "taken", "x"), WriteStatus::Written);
    close(again);
    // Committing onto a name held by a folder fails with RenameFailed and removes the temporary.
    EXPECT_EQ(blocked.Commit(), WriteStatus::RenameFailed);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "taken"}));
}

// Left over: those of ended writers, and those of this process that no write holds.
TEST_F(AtomicFileTest, OnlyTheTemporaryFilesOfNoLiveWriterAreRemoved) {
    // A process that has ended, and whose id has not come round again yet.
    const pid_t child = fork();
    // The child exits at once and is reaped below, so its process id names an ended process.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);

    // Names follow the pattern of process id, a number, a hex field and ".part". dead uses the
    // reaped child's id, alive the parent's id, and unheld and held this process's id.
    const std::string dead = ".vantrel-" + std::to_string(child) + "-3-00ff00ff00ff00ff.part";
    const std::string alive = ".vantrel-" + std::to_string(getppid()) + "-3-00ff00ff00ff00ff.part";
    const std::string unheld = ".vantrel-" + std::to_string(getpid()) + "-3-00ff00ff00ff00ff.part";
    const std::string held = ".vantrel-" + std::to_string(getpid()) + "-4-00ff00ff00ff00ff.part";
    // While writing lives, held counts as in use by this process, unlike unheld.
    const WritingTemporary writing(held);
    for (const std::string& name :
         {dead, alive, unheld, held, std::string(".vantrel-x-3.part"), std::string("cookies.txt"),
          ".vantrel-" + std::to_string(child) + "-3-00ff00ff00ff00ff.jpg"}) {
        // Alongside them come a name whose id is not a number, a name ending in ".jpg" rather than
        // ".part", and an unrelated file.
        std::ofstream(Path(name)) << "c=1";
    }
    // 2 removed: dead (its process has ended) and unheld (this process, but no write holds it).
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir_.string()), 2u);
    std::vector<std::string> kept = {
        ".vantrel-" + std::to_string(child) + "-3-00ff00ff00ff00ff.jpg", alive, held,
        ".vantrel-x-3.part", "cookies.txt"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(), kept);
    // A folder that does not exist removes nothing and reports 0.
    EXPECT_EQ(RemoveStaleTemporaryFiles(Path("missing")), 0u);
}

}  // namespace
}  // namespace vantrel::text
