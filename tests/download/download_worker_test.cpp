// The worker's logic over a scripted fetch: what is written, what is marked, what the window is
// asked to do, and how runs end. The same behaviour over real HTTP is in download_http_test.cpp.

#include "download/download_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "download_fixtures.h"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::RecordingWindow;
using testing::TempRoot;
using testing::Tree;

// Drives DownloadAllPictures and DownloadManager against scripted fetches, then checks four
// things: the files left under a temporary root, the records marked downloaded, the event strings
// a RecordingWindow keeps, and the RunReport and PictureReport values. ScriptedFetch answers by
// exact URL from a table and can run a hook inside each fetch. The tests use that hook to change
// the list, the page or the delay in the middle of a run. WorkerTest builds a fresh root, list,
// window, fetch and cancel signal for each test and runs one pass on the calling thread. The
// DownloadManager tests start runs on threads and stop them with CancelAll, WaitForRuns or the
// destructor. kOk is the header text of a plain successful image answer.
constexpr const char* kOk = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n";

// Answers from a table of url -> (raw headers, body); an empty header text is a failed fetch.
// `during` runs inside every fetch, on the worker thread, before the answer.
struct ScriptedFetch {
    // Headers may hold several responses one after another, as the redirect and 100 Continue cases
    // do; body is what the fetch returns.
    struct Answer {
        std::string headers;
        std::string body;
    };
    // Keys must equal the URL the worker resolves, character for character; a missing key is a
    // failed fetch.
    std::map<std::string, Answer> answers;
    std::function<void(std::string_view url)> during;
    // Atomic because the DownloadManager tests call one fetch from several run threads at once.
    std::atomic<int> calls{0};
    // Guards urls, which several run threads may push into at once.
    std::mutex mutex;
    std::vector<std::string> urls;

    // The lambda captures this, so the ScriptedFetch must outlive every run that holds the
    // returned function.
    FetchFunction Function() {
        return [this](std::string_view url, const FetchOptions& options) -> std::string {
            // Counted before the lookup, so failed fetches are counted too.
            ++calls;
            {
                std::lock_guard<std::mutex> lock(mutex);
                urls.emplace_back(url);
            }
            // Runs before the lookup and before the answer, so a change it makes to the list, page
            // or delay happens while this fetch is still in flight.
            if (during) during(url);
            auto it = answers.find(std::string(url));
            // A failed fetch returns an empty body and leaves headersOut untouched.
            if (it == answers.end() || it->second.headers.empty()) return {};
            // Headers are handed back only when the caller asks for them through headersOut.
            if (options.headersOut) *options.headersOut = it->second.headers;
            return it->second.body;
        };
    }
};

class WorkerTest : public ::testing::Test {
  protected:
    RunReport Run() { return DownloadAllPictures(list, window, Settings(), cancel); }
    // Built from the window on every Run, so a page or choice set on the window beforehand reaches
    // the run.
    RunSettings Settings() { return window.Settings(root.path(), 0, fetch.Function()); }
    std::string Folder(const std::string& host = "pics.test") { return root / host; }

    TempRoot root;
    pictures::PictureList list;
    // Declared after list because it is built from it; members are constructed in declaration
    // order.
    RecordingWindow window{list};
    ScriptedFetch fetch;
    // Never raised in WorkerTest, so each Run goes to its end.
    CancelSignal cancel;
};

TEST_F(WorkerTest, WritesEveryPictureAndTellsTheWindow) {
    list.AppendPicture("http://img.test/c.jpg", "cat");
    list.AppendPicture("/d.png", "dog");
    fetch.answers["http://img.test/c.jpg"] = {kOk, "CAT"};
    // The length argument keeps the embedded zero byte, so the check shows bytes after a zero are
    // written too.
    fetch.answers["http://pics.test//d.png"] = {kOk, std::string("D\0G", 3)};

    const RunReport report = Run();

    EXPECT_EQ(ReadFile(Folder() + "/cat1.jpg"), "CAT");
    EXPECT_EQ(ReadFile(Folder() + "/dog2.jpg"), std::string("D\0G", 3));
    EXPECT_EQ(Tree(root.path()),
              (std::vector<std::string>{"pics.test", "pics.test/cat1.jpg", "pics.test/dog2.jpg"}));
    // Show, the planned count, one pos per picture, then hide, open the folder used, refresh.
    EXPECT_EQ(window.Events(), (std::vector<std::string>{"show", "max 2", "pos 1", "pos 2", "hide",
                                                         "open " + Folder(), "refresh"}));
    EXPECT_EQ(window.Label(), "共2张图片 0张待下载");
    EXPECT_EQ(report.saved, 2u);
    EXPECT_EQ(report.failed, 0u);
    // The stored address is not replaced by the resolved one.
    EXPECT_EQ(list.RecordAt(2)->address, "/d.png");
}

TEST_F(WorkerTest, EveryRunFetchesEveryRecordAgain) {
    list.AppendPicture("http://img.test/c.jpg", "cat");
    fetch.answers["http://img.test/c.jpg"] = {kOk, "old"};
    Run();
    fetch.answers["http://img.test/c.jpg"] = {kOk, "new"};
    Run();
    // The first run marked the record downloaded, yet the second still fetches it.
    EXPECT_EQ(fetch.calls, 2);
    // The picture that changed takes the next free name; the first one is kept.
    EXPECT_EQ(ReadFile(Folder() + "/cat1.jpg"), "old");
    EXPECT_EQ(ReadFile(Folder() + "/cat1_2.jpg"), "new");
}

// Whatever goes wrong with one picture: no file (an existing one stays as it was), the record
// stays pending, the run goes on and ends as usual.
TEST_F(WorkerTest, FailedPicturesWriteNothingAndStayPending) {
    struct Case {
        const char* name;
        std::string headers;
        std::string body;
    } cases[] = {
        {"no response", "", ""},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n", "not found"},
        {"server error", "HTTP/1.1 500 Internal Server Error\r\n\r\n", "oops"},
        {"redirect not followed", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", ""},
        {"informational only", "HTTP/1.1 100 Continue\r\n\r\n", "x"},
        {"garbage status", "HTTP/1.1 2xx OK\r\n\r\n", "x"},
        {"not http", "hello\r\n\r\n", "x"},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "short"},
        {"absurd length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         "x"},
        {"redirect to a 404",
         "HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n", "nf"},
        // An empty body is no picture, whatever the status says.
        {"empty 200", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
        {"empty 200 without a length", "HTTP/1.1 200 OK\r\n\r\n", ""},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", ""},
        // A part of the picture, sent to a request that asked for the whole: a cut picture.
        {"partial content", "HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\n\r\n", "abc"},
        {"partial content after a redirect",
         "HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\nHTTP/1.1 206 Partial Content\r\n\r\n", "abc"},
        // A web page sent instead of the picture (a login or a hotlink page).
        {"html type", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", "please log in"},
        {"html type with parameters",
         "HTTP/1.1 200 OK\r\ncontent-type: Text/HTML ; charset=utf-8\r\n\r\n", "\xff\xd8"},
        {"html after a redirect",
         "HTTP/1.1 302 Found\r\nContent-Type: image/jpeg\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n",
         "x"},
        {"html body under an image type", kOk, "<!DOCTYPE html><html><body>login</body></html>"},
        {"html body after a mark and blanks", "HTTP/1.1 200 OK\r\n\r\n",
         "\xEF\xBB\xBF \r\n\t<HTML lang=zh>"},
        {"bare html tag", "HTTP/1.1 200 OK\r\n\r\n", "<html>"},
    };
    // Each case gets its own root, list and window but shares the fixture's fetch, whose two
    // entries are overwritten per case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot caseRoot;
        pictures::PictureList caseList;
        RecordingWindow caseWindow(caseList);
        caseList.AppendPicture("http://img.test/bad.jpg", "bad");
        caseList.AppendPicture("http://img.test/good.jpg", "good");
        fetch.answers["http://img.test/bad.jpg"] = {c.headers, c.body};
        fetch.answers["http://img.test/good.jpg"] = {kOk, "GOOD"};
        ASSERT_TRUE(testing::fs::create_directory(caseRoot / "pics.test"));
        // The failing picture would take the name bad1.jpg, so this file shows that a failure
        // leaves an existing file unchanged.
        testing::WriteFile(caseRoot / "pics.test/bad1.jpg", "earlier picture");

        const RunReport report = DownloadAllPictures(
            caseList, caseWindow, RunSettings{caseRoot.path(), 0, fetch.Function()}, cancel);

        EXPECT_EQ(ReadFile(caseRoot / "pics.test/bad1.jpg"), "earlier picture");
        // The good picture still gets its position-2 name, although position 1 failed.
        EXPECT_EQ(ReadFile(caseRoot / "pics.test/good2.jpg"), "GOOD");
        EXPECT_EQ(
            Tree(caseRoot.path()),
            (std::vector<std::string>{"pics.test", "pics.test/bad1.jpg", "pics.test/good2.jpg"}));
        EXPECT_FALSE(caseList.RecordAt(1)->downloaded);
        EXPECT_TRUE(caseList.RecordAt(2)->downloaded);
        EXPECT_EQ(caseWindow.Label(), "共2张图片 1张待下载");
        // Events 0 to 3 are show, max 2, pos 1, pos 2, so the failure at position 1 does not stop
        // the run from reaching position 2.
        EXPECT_EQ(caseWindow.Events().at(3), "pos 2");
        EXPECT_EQ(report.failed, 1u);
    }
}

// Every body here is expected to be saved unchanged. After a redirect or a 100 Continue, only the
// last response counts. An HTTP/2 line without a reason is read. A Content-Length is not held
// against the body when a Content-Encoding is present (1 announced, 3 kept). LF-only lines are
// read. A type counts as html only when it is exactly text/html and is on the last response. A
// body counts as a page only when it starts with an html tag.
TEST_F(WorkerTest, CompleteResponsesAreSavedWhateverTheirShape) {
    struct Case {
        const char* name;
        std::string headers;
        std::string body;
    } cases[] = {
        {"after a redirect",
         "HTTP/1.1 301 Moved\r\nLocation: /b\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n",
         "abc"},
        {"after 100 continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", "abc"},
        {"http/2 and no reason", "HTTP/2 200\r\ncontent-length: 3\r\n\r\n", "abc"},
        {"compressed length",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 1\r\n\r\n", "abc"},
        {"bare newlines", "HTTP/1.0 200 OK\nContent-Length: 3\n\n", "abc"},
        // Pictures and other bodies that only look a little like a page are kept.
        {"svg picture", "HTTP/1.1 200 OK\r\nContent-Type: image/svg+xml\r\n\r\n",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"html later in the body", kOk, "\xff\xd8<html>"},
        {"tag that only begins like html", kOk, "<htmlish>"},
        {"html only on the redirect",
         "HTTP/1.1 302 Found\r\nContent-Type: text/html\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n",
         "abc"},
        {"a type that only begins like html", "HTTP/1.1 200 OK\r\nContent-Type: text/htmlx\r\n\r\n",
         "abc"},
    };
    // Same per-case setup as the failure cases, with one record at position 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot caseRoot;
        pictures::PictureList caseList;
        RecordingWindow caseWindow(caseList);
        caseList.AppendPicture("http://img.test/a.jpg", "a");
        fetch.answers["http://img.test/a.jpg"] = {c.headers, c.body};
        DownloadAllPictures(caseList, caseWindow, RunSettings{caseRoot.path(), 0, fetch.Function()},
                            cancel);
        // The body lands byte for byte as a1.jpg.
        EXPECT_EQ(ReadFile(caseRoot / "pics.test/a1.jpg"), c.body);
        EXPECT_TRUE(caseList.RecordAt(1)->downloaded);
    }
}

// The status comes from the last status line in the header text. The result is 0 when there is no
// status line, when the line has no code, or when the HTTP text is not at the start of a line.
TEST(ResponseStatus, LastStatusLineCounts) {
    EXPECT_EQ(ResponseStatus("HTTP/1.1 404 Not Found\r\nX: y\r\n\r\n"), 404);
    // A 302 followed by a 200 gives 200.
    EXPECT_EQ(ResponseStatus("HTTP/1.1 302 Found\r\n\r\nHTTP/1.1 200 OK\r\n\r\n"), 200);
    EXPECT_EQ(ResponseStatus("HTTP/1.1 200\r\n\r\n"), 200);
    EXPECT_EQ(ResponseStatus(""), 0);
    // A version with no code after it gives 0.
    EXPECT_EQ(ResponseStatus("HTTP/1.1\r\n\r\n"), 0);
    // Here "HTTP/1.1 200" sits inside a header value, not at a line start, so the result is 0.
    EXPECT_EQ(ResponseStatus("X-Note: HTTP/1.1 200 OK\r\n"), 0);
}

// With nothing planned, the events skip pos and open. No host folder is made, no fetch happens,
// and lastFolder stays empty.
TEST_F(WorkerTest, EmptyListOpensNoFolderAndCreatesNothing) {
    const RunReport report = Run();
    EXPECT_EQ(window.Events(), (std::vector<std::string>{"show", "max 0", "hide", "refresh"}));
    EXPECT_EQ(window.Label(), "共0张图片 0张待下载");
    EXPECT_TRUE(Tree(root.path()).empty());
    EXPECT_EQ(fetch.calls, 0);
    EXPECT_TRUE(report.lastFolder.empty());
}

TEST_F(WorkerTest, FolderThatCannotBeMadeSkipsTheFetch) {
    // A regular file holds the host folder's path, so making the folder fails and the picture
    // fails before any fetch.
    testing::WriteFile(root / "pics.test", "a file where the folder should be");
    list.AppendPicture("http://img.test/c.jpg", "cat");
    fetch.answers["http://img.test/c.jpg"] = {kOk, "CAT"};
    const RunReport report = Run();
    EXPECT_EQ(fetch.calls, 0);
    EXPECT_FALSE(list.RecordAt(1)->downloaded);
    EXPECT_EQ(report.failed, 1u);
    // No folder was used, so none is opened.
    EXPECT_EQ(window.Events(),
              (std::vector<std::string>{"show", "max 1", "pos 1", "hide", "refresh"}));
}

TEST_F(WorkerTest, HostFolderThatIsALinkIsNeverWrittenThrough) {
    const TempRoot elsewhere;
    // The host folder is a link to another temporary directory. The picture must fail instead of
    // writing through it, and the target stays empty.
    testing::fs::create_directory_symlink(elsewhere.path(), Folder());
    list.AppendPicture("http://img.test/c.jpg", "cat");
    fetch.answers["http://img.test/c.jpg"] = {kOk, "CAT"};
    const RunReport report = Run();
    EXPECT_EQ(report.failed, 1u);
    EXPECT_FALSE(list.RecordAt(1)->downloaded);
    EXPECT_TRUE(Tree(elsewhere.path()).empty());
}

// A run begins by clearing what killed runs left half-written, in every host folder.
TEST_F(WorkerTest, RunRemovesStaleTemporariesFirst) {
    ASSERT_TRUE(testing::fs::create_directory(Folder()));
    ASSERT_TRUE(testing::fs::create_directory(Folder("other.test")));
    // The name is ".vantrel-", the current pid, a number and 16 hex digits, then ".part". Both
    // copies are removed, while ".vantrel-notes.part", which lacks that shape, stays.
    const std::string stale = ".vantrel-" + std::to_string(::getpid()) + "-7-0123456789abcdef.part";
    testing::WriteFile(Folder() + "/" + stale, "half a picture");
    testing::WriteFile(Folder("other.test") + "/" + stale, "half a picture");
    testing::WriteFile(Folder("other.test") + "/.vantrel-notes.part", "not ours");
    list.AppendPicture("http://img.test/c.jpg", "cat");
    fetch.answers["http://img.test/c.jpg"] = {kOk, "CAT"};
    Run();
    EXPECT_EQ(Tree(root.path()),
              (std::vector<std::string>{"other.test", "other.test/.vantrel-notes.part", "pics.test",
                                        "pics.test/cat1.jpg"}));
}

TEST_F(WorkerTest, ReportsNameTheReasonOfEveryFailure) {
    // A folder where the first picture's file should go, and a body shorter than announced.
    ASSERT_TRUE(testing::fs::create_directories(Folder() + "/cat1.jpg"));
    list.AppendPicture("http://img.test/c.jpg", "cat");
    list.AppendPicture("http://img.test/d.jpg", "dog");
    fetch.answers["http://img.test/c.jpg"] = {kOk, "CAT"};
    fetch.answers["http://img.test/d.jpg"] = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n",
                                              "DOG"};
    // Both pictures fail in this run, so both records are still pending for the next one.
    Run();
    // Then a file where the host folder should be.
    testing::fs::remove_all(Folder());
    testing::WriteFile(Folder(), "a file where the folder should be");
    list.AppendPicture("http://img.test/e.jpg", "eel");
    // In the second run all three records are pending, and each fails at the folder step before
    // any fetch.
    Run();

    // The window keeps reports across both runs: 2 from the first run plus 3 from the second gives
    // 5.
    const std::vector<PictureReport> reports = window.Reports();
    ASSERT_EQ(reports.size(), 5u);
    struct Expected {
        std::size_t position;
        PictureOutcome outcome;
        int status;
        std::size_t bytes;
        std::string path;
    } expected[] = {
        {1, PictureOutcome::WriteFailed, 200, 3, Folder() + "/cat1.jpg"},
        {2, PictureOutcome::Incomplete, 200, 3, Folder() + "/dog2.jpg"},
        {1, PictureOutcome::FolderFailed, 0, 0, ""},
        {2, PictureOutcome::FolderFailed, 0, 0, ""},
        {3, PictureOutcome::FolderFailed, 0, 0, ""},
    };
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].position, expected[i].position);
        EXPECT_EQ(reports[i].outcome, expected[i].outcome);
        EXPECT_EQ(reports[i].status, expected[i].status);
        EXPECT_EQ(reports[i].bytes, expected[i].bytes);
        EXPECT_EQ(reports[i].path, expected[i].path);
    }
    // The report carries the record's address as stored.
    EXPECT_EQ(reports[4].address, "http://img.test/e.jpg");
}

TEST_F(WorkerTest, NameTakenByAFolderLeavesTheRecordPending) {
    // Unlike an existing file in EveryRunFetchesEveryRecordAgain, a directory at cat1.jpg is not
    // stepped past to cat1_2.jpg. The picture fails and the directory stays as it was.
    ASSERT_TRUE(testing::fs::create_directories(Folder() + "/cat1.jpg/inside"));
    list.AppendPicture("http://img.test/c.jpg", "cat");
    fetch.answers["http://img.test/c.jpg"] = {kOk, "CAT"};
    Run();
    EXPECT_FALSE(list.RecordAt(1)->downloaded);
    EXPECT_EQ(Tree(Folder()), (std::vector<std::string>{"cat1.jpg", "cat1.jpg/inside"}));
}

TEST_F(WorkerTest, RecordsAppendedDuringARunWaitForTheNext) {
    list.AppendPicture("http://img.test/c.jpg", "cat");
    fetch.answers["http://img.test/c.jpg"] = {kOk, "CAT"};
    fetch.answers["http://img.test/late.jpg"] = {kOk, "LATE"};
    // Appends a record inside the run's only fetch.
    fetch.during = [this](std::string_view) {
        list.AppendPicture("http://img.test/late.jpg", "late");
    };

    Run();
    EXPECT_EQ(fetch.calls, 1);
    // The planned count was taken at the start as 1, so the appended record is not fetched in this
    // run.
    EXPECT_EQ(window.Events().at(1), "max 1");
    EXPECT_FALSE(list.RecordAt(2)->downloaded);
    EXPECT_EQ(window.Label(), "共2张图片 1张待下载");

    Run();
    // The next run reaches the late record at its position, 2.
    EXPECT_EQ(ReadFile(Folder() + "/late2.jpg"), "LATE");
}

TEST_F(WorkerTest, PageShownIsReadForEveryRecord) {
    // Three relative addresses, each resolved against whatever page the window shows when its turn
    // comes.
    for (const char* name : {"a", "b", "c"}) {
        const std::string address = std::string("p/") + name + ".jpg";
        list.AppendPicture(address, name);
    }
    fetch.answers["http://pics.test/p/a.jpg"] = {kOk, "A"};
    fetch.answers["http://other.test/p/b.jpg"] = {kOk, "B"};
    fetch.answers["http://other.test/p/c.jpg"] = {kOk, "C"};
    fetch.during = [this](std::string_view url) {
        if (url == "http://pics.test/p/a.jpg") window.SetPage("http://Other.Test:81/list.html");
    };

    Run();
    EXPECT_EQ(Tree(root.path()),
              (std::vector<std::string>{"other.test", "other.test/b2.jpg", "other.test/c3.jpg",
                                        "pics.test", "pics.test/a1.jpg"}));
    // The event before the final refresh opens the last host folder used.
    EXPECT_EQ(window.Events().at(window.Events().size() - 2), "open " + Folder("other.test"));
}

TEST_F(WorkerTest, RecordsDeletedDuringARunEndItAtTheNewEnd) {
    // All five records carry the label "p"; each body is the record's number.
    for (int i = 1; i <= 5; ++i) {
        const std::string address = "http://img.test/" + std::to_string(i) + ".jpg";
        list.AppendPicture(address, "p");
        fetch.answers[address] = {kOk, std::to_string(i)};
    }
    // While picture 2 is fetched, the user deletes pictures 2, 3 and 4.
    fetch.during = [this](std::string_view url) {
        if (url == "http://img.test/2.jpg") {
            list.RemoveAddresses(
                {"http://img.test/2.jpg", "http://img.test/3.jpg", "http://img.test/4.jpg"});
        }
    };
    const RunReport report = Run();

    // Position 2 now holds picture 5: it was not the one fetched, so it is not marked; its turn
    // came at position 2, and position 3 is past the end.
    EXPECT_EQ(report.planned, 5u);
    // Positions 1 and 2 were processed; after the removal the list holds 2 records.
    EXPECT_EQ(report.processed, 2u);
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_TRUE(list.RecordAt(1)->downloaded);
    EXPECT_FALSE(list.RecordAt(2)->downloaded);
    EXPECT_EQ(window.Events().back(), "refresh");
    EXPECT_EQ(window.Label(), "共2张图片 1张待下载");
}

TEST_F(WorkerTest, DelayIsReadBeforeEveryFetch) {
    for (int i = 1; i <= 3; ++i) {
        const std::string address = "http://img.test/" + std::to_string(i) + ".jpg";
        list.AppendPicture(address, "p");
        fetch.answers[address] = {kOk, "x"};
    }
    // The leading space is part of the text the window returns.
    window.SetDelay(" 60ms");
    // A change during the run applies from the next picture on.
    fetch.during = [this](std::string_view url) {
        if (url == "http://img.test/1.jpg") window.SetDelay("abc");
    };
    const auto start = std::chrono::steady_clock::now();
    Run();
    // At least 60ms in all: the first delay was read as " 60ms" before the hook changed it, and
    // the later reads got "abc".
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
    // Three reads, one before each of the three fetches.
    EXPECT_EQ(window.DelayReads(), 3);

    window.SetDelay("40");
    fetch.during = nullptr;
    const auto again = std::chrono::steady_clock::now();
    Run();
    // "40" is read before each of the 3 fetches: 3 × 40 = 120ms at least.
    EXPECT_GE(std::chrono::steady_clock::now() - again, 120ms);
}

// A fetch that only ends when the cancel flag is raised, as the real one does.
FetchFunction BlockingFetch(std::atomic<int>& started) {
    // started lets a test wait until fetches are in flight; the empty answer comes only after
    // cancel is raised.
    return [&started](std::string_view, const FetchOptions& options) -> std::string {
        ++started;
        while (!options.cancel || !options.cancel->load()) std::this_thread::sleep_for(2ms);
        return {};
    };
}

TEST(DownloadManager, ClosingStopsRunsInFetchesAndDelaysAtOnce) {
    TempRoot root;
    pictures::PictureList list;
    list.AppendPicture("http://img.test/a.jpg", "a");
    list.AppendPicture("http://img.test/b.jpg", "b");
    RecordingWindow blockedWindow(list);
    // At the rate the delay test expects (at least 40ms for "40"), this delay runs far past the 5s
    // bound unless cancel cuts it short.
    RecordingWindow delayedWindow(list, "http://pics.test/", "100000000");
    std::atomic<int> started{0};

    std::chrono::steady_clock::duration closing{};
    {
        DownloadManager fetching(list, blockedWindow, {root.path(), 0, BlockingFetch(started)});
        DownloadManager waiting(list, delayedWindow, {root.path(), 0, BlockingFetch(started)});
        fetching.StartDownload();
        // Both runs are counted, as the RunningCount check of 2 shows.
        fetching.StartDownload();  // two runs of one owner at once
        waiting.StartDownload();
        while (started < 2) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(fetching.RunningCount(), 2u);
        EXPECT_EQ(waiting.RunningCount(), 1u);
        const auto start = std::chrono::steady_clock::now();
        fetching.CancelAll();
        waiting.CancelAll();
        // Only fetching is waited for inside the timed span; waiting is joined by its destructor.
        fetching.WaitForRuns();
        closing = std::chrono::steady_clock::now() - start;
    }  // the destructors join what is left
    EXPECT_LT(closing, 5s);
    // Both starts come from fetching's two runs.
    EXPECT_EQ(started, 2);  // the delayed run never fetched
    // A cancelled run leaves the window alone: no hide, no folder, no refresh.
    for (const std::string& event : blockedWindow.Events()) {
        // Events from the two runs may interleave, so only the kinds are checked, not their order.
        EXPECT_TRUE(event == "show" || event == "max 2") << event;
    }
    EXPECT_FALSE(list.RecordAt(1)->downloaded);
    // No picture file and no temporary is left in the host folder.
    EXPECT_TRUE(Tree(root / "pics.test").empty());
}

TEST(DownloadManager, DestructorAloneEndsABlockedRun) {
    TempRoot root;
    pictures::PictureList list;
    list.AppendPicture("http://img.test/a.jpg", "a");
    RecordingWindow window(list);
    std::atomic<int> started{0};
    const auto start = std::chrono::steady_clock::now();
    {
        // No CancelAll here: the destructor alone must end the blocked fetch within the 5s bound
        // below.
        DownloadManager manager(list, window, {root.path(), 0, BlockingFetch(started)});
        manager.StartDownload();
        while (started < 1) std::this_thread::sleep_for(1ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(DownloadManager, OverlappingRunsBothFinish) {
    TempRoot root;
    pictures::PictureList list;
    RecordingWindow window(list);
    ScriptedFetch fetch;
    for (int i = 1; i <= 20; ++i) {
        const std::string address = "http://img.test/" + std::to_string(i) + ".jpg";
        list.AppendPicture(address, "p");
        // 1000 copies of a letter picked by i, so bodies differ per picture: i = 3 gives 'a' + 3 =
        // 'd'.
        fetch.answers[address] = {kOk, std::string(1000, static_cast<char>('a' + i % 26))};
    }
    // Each fetch sleeps 1ms so the two runs overlap.
    fetch.during = [](std::string_view) { std::this_thread::sleep_for(1ms); };
    DownloadManager manager(list, window, {root.path(), 0, fetch.Function()});
    manager.StartDownload();
    manager.StartDownload();
    const std::vector<RunReport> reports = manager.WaitForRuns();
    ASSERT_EQ(reports.size(), 2u);
    // Both runs save all 20 pictures, so there are 40 saves and 40 fetches. The tree still holds
    // only p1 to p20 with their bodies, so a repeated save of the same bytes adds no second file.
    EXPECT_EQ(reports[0].saved + reports[1].saved, 40u);
    EXPECT_EQ(fetch.calls, 40);
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(ReadFile(root / ("pics.test/p" + std::to_string(i) + ".jpg")),
                  std::string(1000, static_cast<char>('a' + i % 26)));
    }
    EXPECT_EQ(Tree(root / "pics.test").size(), 20u);  // no temporary file left behind
    // Every record ends marked.
    EXPECT_EQ(list.Counts().pending, 0u);
}

TEST(DownloadManager, NoRunStartsAfterClosingBegan) {
    TempRoot root;
    pictures::PictureList list;
    RecordingWindow window(list);
    ScriptedFetch fetch;
    DownloadManager manager(list, window, {root.path(), 0, fetch.Function()});
    // Closing begins before any run has started.
    manager.CancelAll();
    // StartDownload refuses, no report exists, and the window gets no event.
    EXPECT_FALSE(manager.StartDownload());
    EXPECT_TRUE(manager.WaitForRuns().empty());
    EXPECT_TRUE(window.Events().empty());
}

}  // namespace
}  // namespace vantrel::download

namespace vantrel::download {
namespace {

using ChoosingWindow = testing::RecordingWindow;

TEST(WorkerChoices, ExtensionFromTheBytesOnlyWhenChosen) {
    testing::TempRoot root;
    pictures::PictureList list;
    // choices on this window carry the options the tests switch on.
    ChoosingWindow window{list};
    ScriptedFetch fetch;
    CancelSignal cancel;
    list.AppendPicture("http://img.test/a.jpg", "a");
    list.AppendPicture("http://img.test/b", "b");
    // The address ends in .jpg, but with the choice on, the body's leading bytes lead to .png.
    fetch.answers["http://img.test/a.jpg"] = {kOk, "\x89PNG\r\n\x1A\n...."};
    fetch.answers["http://img.test/b"] = {"HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n\r\n",
                                          "????"};
    const RunSettings settings = window.Settings(root.path(), 0, fetch.Function());

    DownloadAllPictures(list, window, settings, cancel);
    // With the choice off, both files keep .jpg.
    EXPECT_EQ(testing::Tree(root / "pics.test"), (std::vector<std::string>{"a1.jpg", "b2.jpg"}));

    testing::TempRoot other;
    pictures::PictureList again;
    ChoosingWindow otherWindow{again};
    // Only this window sets extensionFromContent; the shared fetch gives the same answers as
    // before.
    otherWindow.choices.extensionFromContent = true;
    again.AppendPicture("http://img.test/a.jpg", "a");
    again.AppendPicture("http://img.test/b", "b");
    DownloadAllPictures(again, otherWindow, otherWindow.Settings(other.path(), 0, fetch.Function()),
                        cancel);
    EXPECT_EQ(testing::Tree(other / "pics.test"), (std::vector<std::string>{"a1.png", "b2.gif"}));
}

// The choice of a limit on stalls only reaches every fetch of the run, and only when made.
TEST(WorkerChoices, LimitOnStallsOnlyReachesTheFetch) {
    // Runs once with the choice off and once with it on.
    for (const bool chosen : {false, true}) {
        testing::TempRoot root;
        pictures::PictureList list;
        ChoosingWindow window{list};
        window.choices.limitOnlyStalls = chosen;
        list.AppendPicture("http://img.test/a.jpg", "a");
        list.AppendPicture("http://img.test/b.jpg", "b");
        std::vector<bool> seen;
        // Every fetch fails with an empty answer; only the flag it receives is kept.
        const FetchFunction fetch = [&](std::string_view, const FetchOptions& options) {
            seen.push_back(options.limitOnlyStalls);
            return std::string();
        };
        CancelSignal cancel;
        DownloadAllPictures(list, window, window.Settings(root.path(), 0, fetch), cancel);
        // One entry per picture, each equal to the choice.
        EXPECT_EQ(seen, (std::vector<bool>{chosen, chosen}));
    }
}

}  // namespace
}  // namespace vantrel::download
