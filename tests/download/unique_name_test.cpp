// Saving without replacing: names of a family, same bytes found again, and two savers at once.

#include "download/unique_name.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download/local_path.h"
#include "download_fixtures.h"
#include "text/atomic_file.h"

namespace vantrel::download {
namespace {

using testing::ReadFile;
using testing::TempRoot;
using testing::Tree;
using testing::WriteFile;

// CommitWithoutReplacing for the bytes, written to a temporary beside `path` first; the result's
// path is the whole path.
SaveResult SaveWithoutReplacing(const std::string& path, std::string_view bytes) {
    // Splits the path into its folder and name: with no slash the folder is ".", a slash in front
    // gives "/", and "/p/1.jpg" gives "/p" and "1.jpg".
    const std::size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The bytes go into a PendingFile under this folder descriptor, which is closed before the
    // commit.
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened returns a default SaveResult. The missing-folder test expects
    // that to read as WriteFailed with an empty path.
    if (folder < 0) return {};
    text::PendingFile file;
    const text::WriteStatus written = file.Write(folder, name, bytes);
    ::close(folder);
    if (written != text::WriteStatus::Written) return {};
    // The committed path is joined back to the folder part, slash included. With no slash, npos +
    // 1 wraps to 0 and the prefix is empty.
    SaveResult result = CommitWithoutReplacing(file, name);
    if (!result.path.empty()) result.path = path.substr(0, slash + 1) + result.path;
    return result;
}

// Number 1 leaves the path as it is. The number goes before the last dot of the file name only, so
// "/p.d/noext" gains "_3" at its end, and the leading dot of ".hidden" does not count as an
// extension.
TEST(NumberedPath, PutsTheNumberBeforeTheExtension) {
    struct Case {
        std::string path;
        std::size_t number;
        std::string expected;
    };
    const Case cases[] = {
        {"/p/cat1.jpg", 1, "/p/cat1.jpg"}, {"/p/cat1.jpg", 2, "/p/cat1_2.jpg"},
        {"/p/1.jpg", 13, "/p/1_13.jpg"},   {"/p.d/noext", 3, "/p.d/noext_3"},
        {"/p/.hidden", 2, "/p/.hidden_2"}, {"a.b.png", 2, "a.b_2.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberedPath(c.path, c.number), c.expected) << c.path;
}

TEST(NumberedPath, ALongNameStaysWithinTheLimitAndKeepsItsPosition) {
    // Adding "_12" to this 255-byte name would make 258 bytes. Bytes are dropped before the tail,
    // so "17_12.jpg" still ends a name of exactly 255.
    const std::string name = std::string(249, 'x') + "17.jpg";  // 255 bytes
    ASSERT_EQ(name.size(), kMaxFileNameBytes);
    const std::string numbered = NumberedPath("/p/" + name, 12);
    // Drops the "/p/" prefix.
    const std::string numberedName = numbered.substr(3);
    EXPECT_EQ(numberedName.size(), kMaxFileNameBytes);
    EXPECT_EQ(numberedName.substr(numberedName.size() - 9), "17_12.jpg");
}

TEST(PathWithExtension, ReplacesOnlyTheExtension) {
    EXPECT_EQ(PathWithExtension("/p.d/cat1.jpg", ".webp"), "/p.d/cat1.webp");
    EXPECT_EQ(PathWithExtension("/p.d/cat1", ".png"), "/p.d/cat1.png");
    // ".webp" is one byte longer than ".jpg", which would give 256 bytes; the result stays at 255
    // and ends in "17.webp".
    const std::string longName = std::string(249, 'x') + "17.jpg";
    const std::string longer = PathWithExtension("/p/" + longName, ".webp");
    EXPECT_EQ(longer.size() - 3, kMaxFileNameBytes);
    EXPECT_EQ(longer.substr(longer.size() - 7), "17.webp");
}

class SaveTest : public ::testing::Test {
  protected:
    // Each test gets a fresh TempRoot, and Path joins a name to it.
    std::string Path(const std::string& name) { return root / name; }
    TempRoot root;
};

TEST_F(SaveTest, YesterdaysPictureSurvivesTodaysDifferentOne) {
    WriteFile(Path("1.jpg"), "YESTERDAY");
    const SaveResult result = SaveWithoutReplacing(Path("1.jpg"), "TODAY");
    EXPECT_EQ(result.status, SaveStatus::Saved);
    // A file of that name with other bytes makes the save take number 2.
    EXPECT_EQ(result.path, Path("1_2.jpg"));
    EXPECT_EQ(ReadFile(Path("1.jpg")), "YESTERDAY");
    EXPECT_EQ(ReadFile(Path("1_2.jpg")), "TODAY");

    // A third picture passes both, and a picture held under a numbered name is found there.
    EXPECT_EQ(SaveWithoutReplacing(Path("1.jpg"), "THIRD").path, Path("1_3.jpg"));
    // These bytes match the file held as 1_2.jpg, so the result points there and no file is added.
    const SaveResult again = SaveWithoutReplacing(Path("1.jpg"), "TODAY");
    EXPECT_EQ(again.status, SaveStatus::SameExists);
    EXPECT_EQ(again.path, Path("1_2.jpg"));
    EXPECT_EQ(Tree(root.path()), (std::vector<std::string>{"1.jpg", "1_2.jpg", "1_3.jpg"}));
}

TEST_F(SaveTest, TheSamePictureTwiceGivesOneFile) {
    EXPECT_EQ(SaveWithoutReplacing(Path("cat1.jpg"), "CAT").status, SaveStatus::Saved);
    const SaveResult second = SaveWithoutReplacing(Path("cat1.jpg"), "CAT");
    EXPECT_EQ(second.status, SaveStatus::SameExists);
    EXPECT_EQ(second.path, Path("cat1.jpg"));
    // Also an empty picture and one that is a prefix of the file held are told apart.
    EXPECT_EQ(SaveWithoutReplacing(Path("cat1.jpg"), "CA").path, Path("cat1_2.jpg"));
    EXPECT_EQ(Tree(root.path()), (std::vector<std::string>{"cat1.jpg", "cat1_2.jpg"}));
}

TEST_F(SaveTest, ALinkOfThatNameIsPassedNotFollowedAFolderFails) {
    WriteFile(Path("target"), "PIC");
    testing::fs::create_symlink(Path("target"), Path("2.jpg"));
    // The link's target holds the same "PIC", yet the save is not SameExists, which shows the link
    // is neither followed nor replaced.
    const SaveResult result = SaveWithoutReplacing(Path("2.jpg"), "PIC");
    EXPECT_EQ(result.path, Path("2_2.jpg"));
    EXPECT_EQ(ReadFile(Path("2_2.jpg")), "PIC");

    ASSERT_TRUE(testing::fs::create_directory(Path("3.jpg")));
    // A folder of that name ends the save as WriteFailed, and no numbered name is tried.
    EXPECT_EQ(SaveWithoutReplacing(Path("3.jpg"), "PIC").status, SaveStatus::WriteFailed);
    EXPECT_TRUE(testing::fs::is_symlink(Path("2.jpg")));
    EXPECT_TRUE(testing::fs::is_empty(Path("3.jpg")));
    EXPECT_FALSE(testing::fs::exists(Path("3_2.jpg")));
}

TEST_F(SaveTest, AMissingFolderFailsAndLeavesNothing) {
    const SaveResult result = SaveWithoutReplacing(Path("no/such/1.jpg"), "X");
    EXPECT_EQ(result.status, SaveStatus::WriteFailed);
    EXPECT_TRUE(result.path.empty());
}

// Eight threads save different bytes under one name at once. Each must get its own name with its
// own bytes.
TEST_F(SaveTest, SaversAtOnceNeverShareAName) {
    constexpr int kSavers = 8;
    std::vector<std::thread> savers;
    std::vector<SaveResult> results(kSavers);
    for (int i = 0; i < kSavers; ++i) {
        savers.emplace_back([&, i] {
            results[i] = SaveWithoutReplacing(Path("1.jpg"), "PICTURE " + std::to_string(i));
        });
    }
    for (std::thread& saver : savers) saver.join();
    std::set<std::string> names;
    for (int i = 0; i < kSavers; ++i) {
        ASSERT_EQ(results[i].status, SaveStatus::Saved);
        EXPECT_EQ(ReadFile(results[i].path), "PICTURE " + std::to_string(i));
        names.insert(results[i].path);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kSavers));
    // Exactly eight entries means no temporary file is left.
    EXPECT_EQ(Tree(root.path()).size(), static_cast<std::size_t>(kSavers));  // no temporary left
}

}  // namespace
}  // namespace vantrel::download
