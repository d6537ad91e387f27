// Large pictures cut short continue where they stopped: the kept part, the request for the rest and
// every answer that must make the fetch start over.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "download/download_worker.h"
#include "download/kept_part.h"
#include "download/temporary_files.h"
#include "download_fixtures.h"
#include "support/test_server.h"
#include "text/sha256.h"

namespace vantrel::download {
namespace {

using testing::PictureBytes;
using testing::ReadFile;
using testing::RecordingWindow;
using testing::TempRoot;
using testing::Tree;
using vantrel::testing::Reply;
using vantrel::testing::Request;
using vantrel::testing::TestServer;

// Lists the entries of the folder's tree that IsKeptPartName accepts, so a test can count the
// parts a cut fetch left behind.
std::vector<std::string> KeptParts(const std::string& folder) {
    std::vector<std::string> kept;
    for (const std::string& name : Tree(folder)) {
        if (IsKeptPartName(name)) kept.push_back(name);
    }
    return kept;
}

using ChoosingWindow = RecordingWindow;

// How the server answers a request for the rest.
enum class Rest { Honoured, Ignored, ChangedPicture, NotSatisfiable, OtherRange };

// One way the server can answer the second request, together with what the run is expected to do
// about it.
struct Case {
    const char* name;
    Rest rest;
    const char* firstTag;  // the ETag of the cut answer; empty: none, and no Last-Modified
    Reply::End cutBy;
    bool asksRest;         // the second request carries Range and If-Range
    std::size_t requests;  // in all, up to the saved picture
    bool newPicture;       // the picture saved is the changed one
};

// Lets gtest print a case by its name in failure messages instead of dumping its raw fields.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ResumeTest : public ::testing::TestWithParam<Case> {};

// A run that ends cut, a second run that asks for the rest; the picture saved is byte for byte
// the whole one, and only what the server's answer allows is continued.
TEST_P(ResumeTest, SecondRunContinuesOnlyWhatTheServerAllows) {
    const Case c = GetParam();
    const std::string picture = PictureBytes(1 << 20, 3);
    const std::string changed = PictureBytes(1 << 20, 9);
    // The point where the first answer breaks off: 1048576 * 4 / 10 rounds down to 419430 bytes.
    const std::size_t cut = picture.size() * 4 / 10;
    TestServer server;
    std::mutex mutex;
    int served = 0;
    // The first request is always cut after `cut` bytes, either by a close or by a reset; every
    // later request is answered according to c.rest.
    server.Handle("/big.jpg", [&](const Request& request) {
        std::lock_guard lock(mutex);
        Reply reply;
        reply.contentType = "image/jpeg";
        if (served++ == 0) {
            reply.kind = Reply::Kind::CutMidBody;
            reply.body = picture;
            reply.cutAfter = cut;
            reply.end = c.cutBy;
            // With an empty firstTag the cut answer carries no validator at all, so the run has
            // nothing to put in If-Range.
            if (*c.firstTag) reply.extraHeaders = std::string("ETag: ") + c.firstTag + "\r\n";
            return reply;
        }
        // Later answers carry "v1" for the same picture or "v2" for the changed one; the If-Range
        // check below compares against this tag.
        const std::string& now = c.rest == Rest::ChangedPicture ? changed : picture;
        const std::string tag = c.rest == Rest::ChangedPicture ? "\"v2\"" : "\"v1\"";
        reply.body = now;
        reply.extraHeaders = "ETag: " + tag + "\r\n";
        const std::string range = request.Header("Range");
        // A request without Range, or a server that ignores Range, gets the whole picture with a
        // plain 200.
        if (range.empty() || c.rest == Rest::Ignored) return reply;
        // A 416 makes the run ask again from the start, which is why this case expects three
        // requests in all.
        if (c.rest == Rest::NotSatisfiable) {
            reply.status = 416;
            reply.body = "no";
            reply.contentType = "text/plain";
            reply.extraHeaders += "Content-Range: bytes */" + std::to_string(now.size()) + "\r\n";
            return reply;
        }
        // An If-Range that does not match gets the whole current picture; for ChangedPicture the
        // second run therefore saves the new bytes.
        if (request.Header("If-Range") != tag) return reply;
        // substr(6) skips "bytes=", and stoul stops at the '-'. OtherRange answers from 0 whatever
        // was asked, e.g. "bytes 0-419429/1048576", which does not continue the part.
        const std::size_t from = c.rest == Rest::OtherRange ? 0 : std::stoul(range.substr(6));
        reply.status = 206;
        reply.body = now.substr(from, cut);
        reply.extraHeaders += "Content-Range: bytes " + std::to_string(from) + "-" +
                              std::to_string(from + cut - 1) + "/" + std::to_string(now.size()) +
                              "\r\n";
        // Honoured replaces the short range with the true rest, e.g. from 419430: "bytes
        // 419430-1048575/1048576". It also rewrites the headers, dropping the Content-Range set
        // above.
        if (c.rest == Rest::Honoured) {
            reply.body = now.substr(from);
            reply.extraHeaders = "ETag: " + tag + "\r\nContent-Range: bytes " +
                                 std::to_string(from) + "-" + std::to_string(now.size() - 1) + "/" +
                                 std::to_string(now.size()) + "\r\n";
        }
        return reply;
    });
    TempRoot root;
    pictures::PictureList list;
    list.AppendPicture(server.Url("/big.jpg"), "big");
    ChoosingWindow window(list, "http://pics.test/gallery.html");
    const std::string folder = root / "pics.test";
    // Each run builds a fresh manager over the same list and window, so the second run can only
    // continue from what the first left in the folder and the list.
    const auto run = [&] {
        DownloadManager manager(list, window, {root.path(), 0, {}});
        manager.StartDownload();
        manager.WaitForRuns();
    };

    run();
    ASSERT_FALSE(list.RecordAt(1)->downloaded);
    // Only a strong validator makes the cut run keep its part; the cases with no validator or a
    // weak ETag keep none.
    EXPECT_EQ(KeptParts(folder).size(), c.asksRest ? 1u : 0u);

    run();
    ASSERT_TRUE(list.RecordAt(1)->downloaded);
    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), c.requests);
    EXPECT_EQ(requests[1].HasHeader("Range"), c.asksRest);
    // A reset may lose what was under way; an orderly close loses nothing.
    std::size_t kept = 0;
    if (c.asksRest) {
        const std::string range = requests[1].Header("Range");
        // Anything shorter than "bytes=" plus a digit and "-" leaves kept at 0, which the
        // EXPECT_GT below then rejects.
        kept = range.size() > 7 ? std::stoul(range.substr(6)) : 0;
        EXPECT_EQ(range, "bytes=" + std::to_string(kept) + "-");
        // After an orderly close every byte up to the cut has arrived; a reset may drop some, so
        // there kept is only bounded by 0 and cut.
        if (c.cutBy == Reply::End::Close) {
            EXPECT_EQ(kept, cut);
        }
        EXPECT_GT(kept, 0u);
        EXPECT_LE(kept, cut);
        EXPECT_EQ(requests[1].Header("If-Range"), c.firstTag);
    }
    // A request that starts over asks for the whole.
    EXPECT_FALSE(requests.back().HasHeader("Range") && requests.size() > 2);
    // The files are compared by hash so that a mismatch prints two digests rather than a megabyte
    // of bytes.
    EXPECT_EQ(text::Sha256Hex(ReadFile(folder + "/big1.jpg")),
              text::Sha256Hex(c.newPicture ? changed : picture));
    ASSERT_FALSE(window.Reports().empty());
    // A resumed fetch reports only the rest it received, e.g. 1048576 - 419430 = 629146 bytes;
    // anything that started over reports the whole picture.
    EXPECT_EQ(window.Reports().back().bytes,
              c.rest == Rest::Honoured && c.asksRest ? picture.size() - kept : picture.size());
    // Only the finished picture remains: no kept part and no temporary.
    EXPECT_EQ(Tree(folder), std::vector<std::string>{"big1.jpg"});
}

// The name generator turns each Case's name into the name of its test instance.
INSTANTIATE_TEST_SUITE_P(
    Answers, ResumeTest,
    ::testing::Values(
        Case{"CutAt40PercentThenResumed", Rest::Honoured, "\"v1\"", Reply::End::Close, true, 2,
             false},
        Case{"ResetAfter40PercentThenResumed", Rest::Honoured, "\"v1\"", Reply::End::Reset, true, 2,
             false},
        Case{"ServerIgnoresRange", Rest::Ignored, "\"v1\"", Reply::End::Close, true, 2, false},
        Case{"ChangedEtag", Rest::ChangedPicture, "\"v1\"", Reply::End::Close, true, 2, true},
        Case{"RangeNotSatisfiable", Rest::NotSatisfiable, "\"v1\"", Reply::End::Close, true, 3,
             false},
        Case{"OtherRangeStartsOver", Rest::OtherRange, "\"v1\"", Reply::End::Close, true, 3, false},
        Case{"NoValidatorNoResume", Rest::Honoured, "", Reply::End::Close, false, 2, false},
        Case{"WeakEtagNoResume", Rest::Honoured, "W/\"v1\"", Reply::End::Close, false, 2, false}),
    [](const ::testing::TestParamInfo<Case>& tested) { return std::string(tested.param.name); });

// A retry within the same run continues the part of the try before, and only the rest crosses the
// wire again; with one fetch at a time and with fetches in parallel on the engine.
class RetryResume : public ::testing::TestWithParam<int> {};

TEST_P(RetryResume, RetryInTheSameRunAsksForTheRest) {
    // 3 MiB is 3145728 bytes, and each cut falls after a third of it, 1048576 bytes.
    const std::string picture = PictureBytes(3 << 20, 5);
    TestServer server;
    std::atomic<int> served{0};
    std::atomic<std::size_t> sent{0};
    server.Handle("/big.jpg", [&](const Request& request) {
        Reply reply;
        reply.contentType = "image/jpeg";
        // The fixed Last-Modified is the only validator; a Range is honoured only when If-Range
        // repeats this exact date.
        reply.extraHeaders = "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\n";
        const int n = served++;
        std::size_t from = 0;
        if (request.HasHeader("Range") &&
            request.Header("If-Range") == "Tue, 01 Dec 2026 10:00:00 GMT") {
            from = std::stoul(request.Header("Range").substr(6));
            reply.status = 206;
            reply.extraHeaders += "Content-Range: bytes " + std::to_string(from) + "-" +
                                  std::to_string(picture.size() - 1) + "/" +
                                  std::to_string(picture.size()) + "\r\n";
        }
        reply.body = picture.substr(from);
        // Cut twice, each a third further on.
        if (n < 2) {
            reply.kind = Reply::Kind::CutMidBody;
            reply.cutAfter = picture.size() / 3;
            reply.end = Reply::End::Close;
            sent += reply.cutAfter;
        } else {
            sent += reply.body.size();
        }
        return reply;
    });
    TempRoot root;
    pictures::PictureList list;
    list.AppendPicture(server.Url("/big.jpg"), "big");
    ChoosingWindow window(list, "http://pics.test/gallery.html");
    // Two retries allow exactly the two further tries that the two cuts require.
    window.choices.retries = 2;
    window.SetParallelism({GetParam(), 2});
    RunSettings settings = window.Settings(root.path());
    // A 1 ms retry unit keeps the waits between tries short.
    settings.retryUnit = std::chrono::milliseconds(1);
    DownloadManager manager(list, window, settings);
    manager.StartDownload();
    manager.WaitForRuns();

    ASSERT_TRUE(list.RecordAt(1)->downloaded);
    EXPECT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(text::Sha256Hex(ReadFile(root / "pics.test/big1.jpg")), text::Sha256Hex(picture));
    EXPECT_EQ(sent.load(), picture.size());
    EXPECT_EQ(Tree(root / "pics.test"), std::vector<std::string>{"big1.jpg"});
}

INSTANTIATE_TEST_SUITE_P(FetchesAtOnce, RetryResume, ::testing::Values(1, 4));

TEST(Resume, ContentRangeMustBeTheRestOfThePart) {
    // The part holds 400 of 1000 bytes. A 206 continues it only when Content-Range is "bytes
    // 400-999/1000" and any ETag given matches; a Last-Modified, or no validator header at all,
    // does not refuse it.
    KeptPart part;
    part.length = 400;
    part.total = 1000;
    part.validator = "\"v1\"";
    const struct {
        const char* range;
        bool continues;
    } cases[] = {
        {"bytes 400-999/1000\r\nETag: \"v1\"", true},
        {"bytes 400-999/1000\r\nETag: \"v2\"", false},
        {"bytes 400-999/1000\r\nLast-Modified: Tue, 01 Dec 2026 10:00:00 GMT", true},
        {"bytes 400-999/1000", true},
        {"bytes 0-999/1000", false},
        {"bytes 400-998/1000", false},
        {"bytes 400-999/1001", false},
        {"bytes 400-999/*", false},
        {"bytes */1000", false},
        {"items 400-999/1000", false},
        {"bytes 401-999/1000", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string headers =
            std::string("HTTP/1.1 206 Partial Content\r\nContent-Range: ") + c.range + "\r\n\r\n";
        EXPECT_EQ(ContinuesPart(headers, part), c.continues) << c.range;
    }
    // With a date as the validator, a 206 that names a different Last-Modified is refused.
    part.validator = "Tue, 01 Dec 2026 10:00:00 GMT";
    EXPECT_FALSE(
        ContinuesPart("HTTP/1.1 206 x\r\nContent-Range: bytes 400-999/1000\r\n"
                      "Last-Modified: Wed, 02 Dec 2026 10:00:00 GMT\r\n\r\n",
                      part));
    part.total = -1;  // the first answer gave no length: any whole that ends the part will do
    // With no known total, 400-1499/1500 is accepted because it starts where the part ends and
    // ends one byte before the total it names.
    EXPECT_TRUE(
        ContinuesPart("HTTP/1.1 206 x\r\nContent-Range: bytes 400-1499/1500\r\n\r\n", part));
}

// A kept part waits for its record a day at most, however many runs start meanwhile; a run removes
// the parts of records no longer in the list.
TEST(Resume, KeptPartGoesAfterADayOrWithItsRecord) {
    TempRoot root;
    const std::string folder = root / "pics.test";
    ASSERT_TRUE(testing::fs::create_directory(folder));
    // Part names depend on both the address and the folder, as the two ASSERT_NEs check.
    const std::string fresh = KeptPartName("http://a.test/1.jpg", folder);
    const std::string old = KeptPartName("http://a.test/2.jpg", folder);
    const std::string deleted = KeptPartName("http://a.test/3.jpg", folder);
    ASSERT_NE(fresh, old);
    ASSERT_NE(fresh, KeptPartName("http://a.test/1.jpg", root / "other.test"));
    for (const std::string& name : {fresh, old, deleted})
        testing::WriteFile(folder + "/" + name, "p");
    struct utimbuf times {};
    // Setting the times 25 hours back puts the old part past the one-day limit.
    times.actime = times.modtime = std::time(nullptr) - 25 * 3600;
    ASSERT_EQ(::utime((folder + "/" + old).c_str(), &times), 0);

    // Without owners, the sweep removes only the part that is over a day old and returns that
    // count of 1.
    EXPECT_EQ(RemoveStaleDownloadTemporaries(root.path()), 1u);
    EXPECT_EQ(KeptParts(folder).size(), 2u);
    // 3.jpg is not among the owners, so its part goes; 2.jpg's part is already gone, which leaves
    // only the fresh one.
    const KeptPartOwners owners({"http://a.test/1.jpg", "http://a.test/2.jpg"});
    EXPECT_EQ(RemoveStaleDownloadTemporaries(root.path(), &owners), 1u);
    EXPECT_EQ(Tree(folder), std::vector<std::string>{fresh});
}

// Deleting a record lets the next run remove its part.
TEST(Resume, RunRemovesThePartOfADeletedRecord) {
    TestServer server;
    // The cut body carries a strong ETag, so the first run keeps a part for big.jpg.
    server.ServeReply("/big.jpg", [] {
        Reply reply;
        reply.kind = Reply::Kind::CutMidBody;
        reply.body = PictureBytes(100000, 1);
        reply.cutAfter = 40000;
        reply.contentType = "image/jpeg";
        reply.extraHeaders = "ETag: \"a\"\r\n";
        return reply;
    }());
    server.Serve("/small.jpg", "SMALL", "image/jpeg");
    TempRoot root;
    pictures::PictureList list;
    list.AppendPicture(server.Url("/big.jpg"), "big");
    RecordingWindow window(list, "http://pics.test/gallery.html");
    const auto run = [&] {
        DownloadManager manager(list, window, {root.path(), 0, {}});
        manager.StartDownload();
        manager.WaitForRuns();
    };
    run();
    ASSERT_EQ(KeptParts(root / "pics.test").size(), 1u);
    // Once the record is removed, the next run deletes its part; the small picture, now at
    // position 1, is saved as small1.jpg.
    list.RemoveAddresses({server.Url("/big.jpg")});
    list.AppendPicture(server.Url("/small.jpg"), "small");
    run();
    EXPECT_EQ(Tree(root / "pics.test"), std::vector<std::string>{"small1.jpg"});
}

}  // namespace
}  // namespace vantrel::download
