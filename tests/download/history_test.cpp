// The download history: its lines, a file damaged in every way a crash or a stranger can, and
// a run that passes over what it saved before.

#include "download/history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "download/download_worker.h"
#include "download_fixtures.h"

namespace vantrel::download {
namespace {

using testing::ReadFile;
using testing::TempRoot;
using testing::WriteFile;

// Each pair goes through HistoryLine and back through ParseHistoryLine, with fields holding tab,
// backslash, CR, LF, a NUL and bytes above 0x7F, so the line format must escape anything that
// could split a field or the line.
TEST(HistoryLine, RoundTripsAnyBytes) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"http://a.test/1.jpg", "/p/a.test/1.jpg"},
        {"http://a.test/x\ty\\z\r\n", "/p/with\ttab\\and\nnewline.jpg"},
        {std::string("http://a.test/\0\xFF", 16), "/p/\xE5\x9B\xBE.jpg"},
    };
    for (const auto& [address, file] : entries) {
        const std::string line = HistoryLine(address, file);
        ASSERT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line, whatever the fields hold
        // The trailing newline is cut off before parsing, as a reader splitting the file on
        // newlines would pass each line.
        const auto entry = ParseHistoryLine(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->address, address);
        EXPECT_EQ(entry->file, file);
    }
}

// Each damaged form must be refused: a line short by one byte, its first 10 bytes, an empty line,
// free text, and lines whose leading 16-character field is all '0' or all 'Z'.
TEST(HistoryLine, DamagedLinesFailTheirCheck) {
    const std::string good = HistoryLine("http://a.test/1.jpg", "/p/1.jpg");
    const std::string_view line = std::string_view(good).substr(0, good.size() - 1);
    std::vector<std::string> damaged = {
        std::string(line.substr(0, line.size() - 1)),  // torn
        std::string(line.substr(0, 10)),
        "",
        "garbage",
        std::string(16, '0') + " a\tb",
        "ZZZZZZZZZZZZZZZZ http://a.test/1.jpg\t/p/1.jpg",
    };
    std::string flipped(line);
    // Flipping the low bit of byte 20 changes the line by one bit, which must still fail.
    flipped[20] ^= 1;
    damaged.push_back(flipped);
    for (const std::string& bad : damaged) EXPECT_FALSE(ParseHistoryLine(bad)) << bad;
}

TEST(DownloadHistory, ATornLastLineLosesNothingElse) {
    TempRoot root;
    const std::string path = root / "history.txt";
    const std::string torn = HistoryLine("http://a.test/3.jpg", "/p/3.jpg");
    WriteFile(path, HistoryLine("http://a.test/1.jpg", "/p/1.jpg") + "noise\n" +
                        HistoryLine("http://a.test/2.jpg", "/p/2.jpg") +
                        torn.substr(0, torn.size() / 2));
    {
        DownloadHistory history(path);
        EXPECT_EQ(history.Find("http://a.test/1.jpg"), "/p/1.jpg");
        EXPECT_EQ(history.Find("http://a.test/2.jpg"), "/p/2.jpg");
        EXPECT_FALSE(history.Find("http://a.test/3.jpg"));
        EXPECT_EQ(history.RejectedLines(), 2u);
        EXPECT_TRUE(history.Add("http://a.test/4.jpg", "/p/4.jpg"));
    }
    // The line added after the torn one is read back whole.
    DownloadHistory again(path);
    EXPECT_EQ(again.Size(), 3u);
    EXPECT_EQ(again.Find("http://a.test/4.jpg"), "/p/4.jpg");
}

TEST(DownloadHistory, SurvivesEmptyMissingAndGarbageFiles) {
    TempRoot root;
    std::string garbage;
    // Deterministic bytes: i * 7919 modulo 251 gives values 0 to 250 in a fixed order.
    for (int i = 0; i < 100000; ++i) garbage += static_cast<char>((i * 7919) % 251);
    // The contents cover empty, newlines only, NULs, arbitrary bytes and 100000 bytes with no
    // newline; each must load as empty and still accept an Add that a new reader finds.
    const std::vector<std::string> contents = {"", "\n\n\n", std::string(5000, '\0'), garbage,
                                               std::string(100000, 'a')};
    for (const std::string& content : contents) {
        WriteFile(root / "h.txt", content);
        DownloadHistory history(root / "h.txt");
        EXPECT_EQ(history.Size(), 0u);
        EXPECT_TRUE(history.Add("http://a.test/1.jpg", "/p/1.jpg"));
        DownloadHistory again(root / "h.txt");
        EXPECT_EQ(again.Find("http://a.test/1.jpg"), "/p/1.jpg");
    }
    DownloadHistory missing(root / "no/such/folder/h.txt");
    EXPECT_EQ(missing.Size(), 0u);
    EXPECT_TRUE(missing.Add("http://a.test/1.jpg", "/p/1.jpg"));  // makes its folder
    // A path naming a directory must load as an empty history rather than fail.
    DownloadHistory folder(root.path());                          // a folder, not a file
    EXPECT_EQ(folder.Size(), 0u);
}

TEST(DownloadHistory, ClearForgetsEverything) {
    TempRoot root;
    DownloadHistory history(root / "h.txt");
    history.Add("http://a.test/1.jpg", "/p/1.jpg");
    // For a repeated address Find returns the file of the latest Add.
    history.Add("http://a.test/1.jpg", "/p/1_2.jpg");  // a later file replaces the earlier
    EXPECT_EQ(history.Find("http://a.test/1.jpg"), "/p/1_2.jpg");
    EXPECT_TRUE(history.Clear());
    EXPECT_FALSE(history.Find("http://a.test/1.jpg"));
    // Clear empties the file on disk as well, so a fresh reader finds 0 entries.
    EXPECT_EQ(ReadFile(root / "h.txt"), "");
    EXPECT_EQ(DownloadHistory(root / "h.txt").Size(), 0u);
}

// Network-free fetch: it counts calls, fills headersOut with a bare 200 status line when asked and
// returns a body built from the URL, so each of the 1000 pictures gets different bytes.
class CountingFetch {
  public:
    FetchFunction Function() {
        return [this](std::string_view url, const FetchOptions& options) -> std::string {
            ++calls;
            if (options.headersOut) *options.headersOut = "HTTP/1.1 200 OK\r\n\r\n";
            return "PIC " + std::string(url);
        };
    }
    int calls = 0;
};

TEST(SkipSaved, AThousandAddressesTwiceTheSecondRunMakesNoRequest) {
    TempRoot root;
    const std::string historyPath = root / "data/history.txt";
    CountingFetch fetch;
    CancelSignal cancel;
    // Every run as after a new start: a new list with the same addresses, the history read anew.
    const auto run = [&](bool skip) {
        pictures::PictureList list;
        testing::RecordingWindow window{list};
        window.choices.skipSaved = skip;
        for (int i = 0; i < 1000; ++i) list.AppendPicture("/p/" + std::to_string(i) + ".jpg", "");
        RunSettings settings = window.Settings(root / "pictures", 0, fetch.Function());
        settings.history = std::make_shared<DownloadHistory>(historyPath);
        const RunReport report = DownloadAllPictures(list, window, settings, cancel);
        EXPECT_EQ(report.saved, 1000u);
        EXPECT_EQ(list.Counts().pending, 0u);
    };

    run(true);
    EXPECT_EQ(fetch.calls, 1000);
    run(true);
    // Still 1000: with skipSaved on, every address already in the history is passed over without a
    // fetch.
    EXPECT_EQ(fetch.calls, 1000);  // no request at all

    // A file removed since is fetched again.
    std::filesystem::remove(root / "pictures/pics.test/5.jpg");
    run(true);
    // Only the removed picture is fetched again: 1000 + 1 = 1001.
    EXPECT_EQ(fetch.calls, 1001);
    // With the choice off everything is fetched, and the same bytes still make one file each.
    run(false);
    // With the choice off all 1000 are fetched (1001 + 1000 = 2001), yet the folder still holds
    // exactly 1000 files.
    EXPECT_EQ(fetch.calls, 2001);
    EXPECT_EQ(testing::Tree(root / "pictures/pics.test").size(), 1000u);
    // After a clear, too.
    EXPECT_TRUE(DownloadHistory(historyPath).Clear());
    run(true);
    // After Clear nothing is skipped: 2001 + 1000 = 3001.
    EXPECT_EQ(fetch.calls, 3001);
}

}  // namespace
}  // namespace vantrel::download
