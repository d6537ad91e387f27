// Where a saved picture came from: the extended attributes on the file, the line in the host
// folder's vantrel-sources.tsv, lines of many pictures at once never mixed, and a run that marks
// only what it saved.

#include "download/origin_marks.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "download/download_worker.h"
#include "download_fixtures.h"
#include "text/sha256.h"

namespace vantrel::download {
namespace {

using testing::ReadFile;
using testing::TempRoot;
using testing::WriteFile;

std::string Attribute(const std::string& path, const char* name) {
    char value[4096];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
}

// Splits on '\n' with getline. A closing newline adds no empty last element, so a header plus two
// lines counts 3.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits on every tab and keeps empty fields. The text after the last tab is always pushed, so a
// line with six tabs gives seven fields and a line without tabs gives one.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// The expected line's size field is 15, from the two bytes "\xFF\xD8" plus the 13 of "picture
// bytes". The caption's tab and newline are written as "\t" and "\n" escapes, so the record stays
// one line of seven fields.
TEST(OriginMarks, TheFileCarriesItsOriginAndTheFolderALineForIt) {
    TempRoot root;
    FolderResult folder = PictureFolder(root.path(), "http://pics.test/");
    ASSERT_TRUE(EnterSubFolders(folder, {"页"}));
    const std::string bytes = "\xFF\xD8picture bytes";
    WriteFile(folder.path + "/a1.jpg", bytes);
    const PictureOrigin origin{"http://img.test/a.jpg", "http://pics.test/list.html",
                               "tab\there\nand a line"};
    // 2026-12-12 10:00:00 UTC
    const OriginMarkResult result = MarkOrigin(folder, "a1.jpg", origin, 1797069600);

    EXPECT_TRUE(result.attributes);
    EXPECT_TRUE(result.line);
    EXPECT_EQ(Attribute(folder.path + "/a1.jpg", "user.xdg.origin.url"), origin.address);
    EXPECT_EQ(Attribute(folder.path + "/a1.jpg", "user.xdg.referrer.url"), origin.page);
    EXPECT_EQ(result.sha256, text::Sha256Hex(bytes));
    EXPECT_EQ(ReadFile(folder.path + "/a1.jpg"), bytes);  // the picture itself is untouched
    // The list lies in the host folder, not in the template's sub-folder.
    EXPECT_EQ(ReadFile(root / "pics.test/vantrel-sources.tsv"),
              std::string(kSourcesHeader) +
                  "页/a1.jpg\thttp://img.test/a.jpg\thttp://pics.test/list.html\t"
                  "tab\\there\\nand a line\t15\t" +
                  text::Sha256Hex(bytes) + "\t2026-12-12T10:00:00Z\n");

    // Without a page there is no referrer to name.
    WriteFile(root / "pics.test/b2.jpg", "b");
    // EnterSubFolders moved `folder` into "页", so a fresh result for the host folder itself is
    // taken here.
    FolderResult host = PictureFolder(root.path(), "http://pics.test/");
    EXPECT_TRUE(MarkOrigin(host, "b2.jpg", {"http://img.test/b.jpg", "", "b"}, 0).attributes);
    EXPECT_EQ(Attribute(root / "pics.test/b2.jpg", "user.xdg.referrer.url"), "<none>");
    // Three lines: the header, the line for 页/a1.jpg and the one for b2.jpg. The sub-folder's
    // picture and the host folder's picture share one list.
    EXPECT_EQ(Lines(ReadFile(root / "pics.test/vantrel-sources.tsv")).size(), 3u);
}

// Attributes the file system refuses (here: a value larger than a file system block) are left
// out; the picture and its line are there all the same.
TEST(OriginMarks, RefusedAttributesAreNoFailure) {
    TempRoot root;
    const FolderResult folder = PictureFolder(root.path(), "http://pics.test/");
    WriteFile(folder.path + "/a1.jpg", "a");
    std::vector<std::string> notes;
    SetOriginNoteSink([&](const std::string& note) { notes.push_back(note); });
    // Page and caption stay empty, so only the oversized address decides whether attributes fail.
    // result.line shows the list still takes the record.
    const std::string huge = "http://img.test/" + std::string(70000, 'x');
    const OriginMarkResult result = MarkOrigin(folder, "a1.jpg", {huge, "", ""}, 0);
    // The sink captures `notes` by reference. Clearing it before the vector leaves scope keeps
    // later marks from reaching a dead object.
    SetOriginNoteSink(nullptr);
    EXPECT_FALSE(result.attributes);
    EXPECT_TRUE(result.line);
    EXPECT_EQ(ReadFile(folder.path + "/a1.jpg"), "a");
    // At most one note: if an earlier test in the same process already reported the refusal, none
    // comes here.
    EXPECT_LE(notes.size(), 1u);  // once for the whole program
}

// The list is never written through a link planted in its place, and a file that is a link is
// not marked.
TEST(OriginMarks, NothingIsWrittenThroughASymbolicLink) {
    TempRoot root;
    const FolderResult folder = PictureFolder(root.path(), "http://pics.test/");
    WriteFile(root / "elsewhere.txt", "keep");
    // The list's own name in the host folder is made a link to a file outside it.
    ASSERT_EQ(::symlink((root / "elsewhere.txt").c_str(),
                        (folder.path + "/" + std::string(kSourcesFile)).c_str()),
              0);
    ASSERT_EQ(::symlink((root / "elsewhere.txt").c_str(), (folder.path + "/link.jpg").c_str()), 0);
    WriteFile(folder.path + "/a1.jpg", "a");
    // The line fails because the list is that link; elsewhere.txt keeps "keep", as checked below.
    EXPECT_FALSE(MarkOrigin(folder, "a1.jpg", {"http://img.test/a.jpg", "", ""}, 0).line);
    // A picture name that is itself a link gets no attributes, and the last check confirms none
    // reached the link's target.
    EXPECT_FALSE(MarkOrigin(folder, "link.jpg", {"http://img.test/a.jpg", "", ""}, 0).attributes);
    EXPECT_EQ(ReadFile(root / "elsewhere.txt"), "keep");
    EXPECT_EQ(Attribute(root / "elsewhere.txt", "user.xdg.origin.url"), "<none>");
}

// Pictures saved at the same time each add one whole line: none is torn or mixed with another,
// and the column names come once, first.
TEST(OriginMarks, LinesOfManyPicturesAtOnceStayWhole) {
    TempRoot root;
    const FolderResult folder = PictureFolder(root.path(), "http://pics.test/");
    // 8 threads each mark 40 times, so the list must end with 1 + 320 = 321 lines.
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    for (int t = 0; t < kThreads; ++t) {
        WriteFile(folder.path + "/" + std::to_string(t) + ".jpg", std::string(1000 + t, 'p'));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread's caption is 300 copies of its own letter, so a torn or interleaved line
            // shows up as a field with mixed letters or the wrong length.
            const std::string caption(300, static_cast<char>('a' + t));
            for (int i = 0; i < kEach; ++i) {
                MarkOrigin(folder, std::to_string(t) + ".jpg", {"http://img.test/x", "", caption},
                           0);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> lines = Lines(ReadFile(folder.path + "/vantrel-sources.tsv"));
    ASSERT_EQ(lines.size(), 1u + kThreads * kEach);
    EXPECT_EQ(lines[0] + "\n", kSourcesHeader);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Fields(lines[i]);
        ASSERT_EQ(fields.size(), 7u) << lines[i];
        // The file name's first character is the writing thread's digit, 0 to 7. It picks the
        // caption letter and the size, 1000 + t bytes, that line must carry.
        const int t = fields[0][0] - '0';
        EXPECT_EQ(fields[3], std::string(300, static_cast<char>('a' + t)));
        EXPECT_EQ(fields[4], std::to_string(1000 + t));
    }
}

using OriginWindow = testing::RecordingWindow;

// The same run is made twice, with recording off and then on, each in a fresh root.
TEST(OriginMarksRun, OnlySavedPicturesAreMarkedAndOnlyWhenChosen) {
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen);
        TempRoot root;
        pictures::PictureList list;
        OriginWindow window{list};
        window.choices.recordOrigin = chosen;
        list.AppendPicture("http://img.test/a.jpg", "a", "http://pics.test/list.html");
        // This address is served with a 404 status, so it is not saved and must leave no mark.
        list.AppendPicture("http://img.test/missing.jpg", "m", "http://pics.test/list.html");
        const FetchFunction fetch = [](std::string_view url, const FetchOptions& options) {
            const bool found = url.find("missing") == std::string_view::npos;
            if (options.headersOut) {
                *options.headersOut = found ? "HTTP/1.1 200 OK\r\n\r\n" : "HTTP/1.1 404 No\r\n\r\n";
            }
            return std::string(found ? "A" : "gone");
        };
        CancelSignal cancel;
        DownloadAllPictures(list, window, window.Settings(root.path(), 0, fetch), cancel);
        const std::string sources = root / "pics.test/vantrel-sources.tsv";
        // The list file only appears when recording was chosen.
        EXPECT_EQ(testing::fs::exists(sources), chosen);
        EXPECT_EQ(Attribute(root / "pics.test/a1.jpg", "user.xdg.origin.url"),
                  chosen ? "http://img.test/a.jpg" : "<none>");
        if (!chosen) continue;
        const std::vector<std::string> lines = Lines(ReadFile(sources));
        // The header plus one line: the missing picture added nothing.
        ASSERT_EQ(lines.size(), 2u);
        const std::vector<std::string> fields = Fields(lines[1]);
        ASSERT_EQ(fields.size(), 7u);
        // The plain name is caption "a" followed by position 1.
        EXPECT_EQ(fields[0], "a1.jpg");
        EXPECT_EQ(fields[1], "http://img.test/a.jpg");
        EXPECT_EQ(fields[2], "http://pics.test/list.html");
        EXPECT_EQ(fields[3], "a");
        // Size 1, since every found address is served the single byte "A".
        EXPECT_EQ(fields[4], "1");
        EXPECT_EQ(fields[5], text::Sha256Hex("A"));
    }
}

}  // namespace
}  // namespace vantrel::download
