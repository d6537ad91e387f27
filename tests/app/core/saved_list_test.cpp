// The pending pictures kept across a restart: round trips, and every kind of damaged file set
// aside without taking the program down.

#include "app/core/saved_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::app {
namespace {

namespace fs = std::filesystem;

const std::vector<SavedPicture> kPictures = {
    {"http://a.test/1.jpg", "cat"},
    {"/relative/2.png", ""},
    {"http://a.test/odd\tname\\with\nbreaks", "图\r片"},
};

TEST(SavedList, RoundTripsInOrder) {
    for (const auto& pictures : {kPictures, std::vector<SavedPicture>{}}) {
        const SavedListContent read = ParseSavedList(SavedListText(pictures));
        EXPECT_EQ(read.status, SavedListStatus::Read);
        EXPECT_EQ(read.pictures, pictures);
    }
}

// Each picture keeps the page it was found on and that page's title. A list written before
// they were kept still loads, and so does one of a later version with fields of its own.
TEST(SavedList, KeepsEachPicturesPageAndLoadsOlderAndLaterLists) {
    const std::vector<SavedPicture> withPages = {
        {"http://a.test/1.jpg", "cat", "http://a.test/list.html", "Cats\tand dogs"},
        {"http://b.test/2.jpg", "", "", "only a title"},
        {"http://b.test/3.jpg", "x", "http://b.test/p=1\\q", ""},
    };
    EXPECT_EQ(ParseSavedList(SavedListText(withPages)).pictures, withPages);

    const auto listOf = [](std::string lines) {
        std::string text = "vantrel pending 1\n" + lines;
        // The closing line as a writer makes it, for a body written by hand.
        const std::string sumOf = [&] {
            std::uint64_t h = 0xcbf29ce484222325ULL;
            for (unsigned char c : text) {
                h ^= c;
                h *= 0x100000001b3ULL;
            }
            char sum[17];
            std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(h));
            return std::string(sum);
        }();
        const std::size_t count =
            static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
        return text + "end " + std::to_string(count) + " " + sumOf + "\n";
    };
    struct Case {
        const char* name;
        std::string lines;
        std::vector<SavedPicture> pictures;
    } cases[] = {
        {"written before pages were kept",
         "http://a.test/1.jpg\tcat\n/2.png\t\n",
         {{"http://a.test/1.jpg", "cat"}, {"/2.png", ""}}},
        {"fields in another order",
         "http://a.test/1.jpg\tcat\ttitle=T\tpage=http://a.test/\n",
         {{"http://a.test/1.jpg", "cat", "http://a.test/", "T"}}},
        {"fields of a later version",
         "http://a.test/1.jpg\tcat\twidth=800\tpage=http://a.test/\t1234\tkind=image/png\n",
         {{"http://a.test/1.jpg", "cat", "http://a.test/", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SavedListContent read = ParseSavedList(listOf(c.lines));
        EXPECT_EQ(read.status, SavedListStatus::Read);
        EXPECT_EQ(read.pictures, c.pictures);
    }
    // A field that no writer of ours makes (a lone backslash) still marks the list damaged.
    EXPECT_EQ(ParseSavedList(listOf("http://a.test/1.jpg\tcat\tpage=x\\\n")).status,
              SavedListStatus::Damaged);
}

TEST(SavedList, DamagedTextsYieldNothing) {
    const std::string good = SavedListText(kPictures);
    std::vector<std::string> damaged = {
        "",
        "\n",
        "garbage",
        std::string(100000, '\0'),
        good.substr(0, good.size() - 1),  // torn
        good.substr(0, good.size() / 2),
        good.substr(good.find('\n') + 1),               // no first line
        "vantrel pending 1\n",                          // no end line
        "vantrel pending 1\nend 0 0000000000000000\n",  // a wrong checksum
        "vantrel pending 2\n" + good.substr(good.find('\n') + 1),
    };
    std::string flipped = good;
    flipped[25] ^= 1;
    damaged.push_back(flipped);
    std::string extra = good;
    extra.insert(good.find('\n') + 1, "http://x.test/\tx\n");
    damaged.push_back(extra);
    for (const std::string& text : damaged) {
        const SavedListContent read = ParseSavedList(text);
        EXPECT_EQ(read.status, SavedListStatus::Damaged) << text;
        EXPECT_TRUE(read.pictures.empty());
    }
}

// The list's own checksum line, for texts written here by hand.
std::string Closed(const std::string& body, std::size_t count) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const unsigned char c : body) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    char line[64];
    std::snprintf(line, sizeof line, "end %zu %016llx\n", count,
                  static_cast<unsigned long long>(h));
    return body + line;
}

TEST(SavedList, KeepsSettledFactsAndPassesOverFieldsItDoesNotKnow) {
    using pictures::NotPicture;
    using pictures::PictureType;
    std::vector<SavedPicture> pictures = kPictures;
    pictures[0].facts = {
        .width = 1600, .height = 1200, .bytes = 250880, .type = PictureType::Webp, .settled = true};
    pictures[1].facts = {
        .bytes = -1, .notPicture = NotPicture::Status, .status = 404, .settled = true};
    const SavedListContent read = ParseSavedList(SavedListText(pictures));
    EXPECT_EQ(read.status, SavedListStatus::Read);
    EXPECT_EQ(read.pictures, pictures);

    // Facts not settled are not kept: the file is then the plain list of two fields a line.
    std::vector<SavedPicture> unsettled = kPictures;
    unsettled[0].facts.width = 10;
    EXPECT_EQ(SavedListText(unsettled), SavedListText(kPictures));

    const std::string text = Closed(
        "vantrel pending 1\n"
        "http://a.test/1.jpg\tcat\tpage=http://a.test/\tfacts=10,20,30,PNG,0,0\n"
        "http://a.test/2.jpg\t\tfacts=10,x,30,PNG,0,0\tlater=whatever\n",
        2);
    const SavedListContent tolerant = ParseSavedList(text);
    ASSERT_EQ(tolerant.status, SavedListStatus::Read);
    ASSERT_EQ(tolerant.pictures.size(), 2u);
    EXPECT_EQ(tolerant.pictures[0].caption, "cat");
    EXPECT_EQ(
        tolerant.pictures[0].facts,
        (pictures::PictureFacts{
            .width = 10, .height = 20, .bytes = 30, .type = PictureType::Png, .settled = true}));
    EXPECT_EQ(tolerant.pictures[1].facts, pictures::PictureFacts{});
}

class SavedListFile : public ::testing::Test {
  protected:
    SavedListFile() {
        std::string pattern = (fs::temp_directory_path() / "vantrel-saved-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~SavedListFile() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string folder;
};

TEST_F(SavedListFile, StoredListComesBackAndAMissingFileIsNoFault) {
    const std::string path = folder + "/state/vantrel/pending.txt";
    EXPECT_EQ(LoadSavedList(path).status, SavedListStatus::Missing);
    ASSERT_TRUE(StoreSavedList(path, kPictures));
    const SavedListContent read = LoadSavedList(path);
    EXPECT_EQ(read.status, SavedListStatus::Read);
    EXPECT_EQ(read.pictures, kPictures);
}

TEST_F(SavedListFile, ADamagedFileIsSetAside) {
    const std::string path = folder + "/pending.txt";
    std::ofstream(path, std::ios::binary) << "not a list of ours";
    const SavedListContent read = LoadSavedList(path);
    EXPECT_EQ(read.status, SavedListStatus::Damaged);
    EXPECT_EQ(read.setAside, path + ".damaged");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(path + ".damaged"));
    // A folder in its place is set aside too.
    fs::remove(path + ".damaged");
    fs::create_directory(path);
    EXPECT_EQ(LoadSavedList(path).status, SavedListStatus::Damaged);
    EXPECT_FALSE(fs::exists(path));
}

// A program killed while it writes the list leaves the write's temporary beside it; the next start
// removes every one of them, and the list itself is whole or missing, never damaged.
TEST_F(SavedListFile, TemporariesOfKilledWritersGoAtTheNextStart) {
    const std::string path = folder + "/pending.txt";
    std::vector<SavedPicture> many;
    for (int i = 0; i < 20000; ++i) {
        many.push_back({"http://a.test/picture/" + std::to_string(i) + ".jpg", "caption"});
    }
    const auto temporaries = [&] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            count += entry.path().filename().string().rfind(".vantrel-", 0) == 0;
        }
        return count;
    };
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (;;) StoreSavedList(path, many);
        }
        // The kill comes as soon as the child has a temporary of its own open, however long its
        // start and its text take (much longer under a sanitizer than the write itself).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::size_t before = temporaries();
        while (temporaries() == before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200 + 100 * (kill % 5)));
        }
        ::kill(writer, SIGKILL);
        ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
    }
    ASSERT_GT(temporaries(), 0u) << "no writer was caught in the middle of a write";

    EXPECT_EQ(RemoveStaleSavedListTemporaries(path) > 0, true);
    EXPECT_EQ(temporaries(), 0u);
    EXPECT_NE(LoadSavedList(path).status, SavedListStatus::Damaged);
}

}  // namespace
}  // namespace vantrel::app
