// The log: silent by default, and with QT_LOGGING_RULES on, one line per picture and per capture
// in its category, also when the window does the work.

#include "app/base/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/window/main_window.h"
#include "download/download_worker.h"
#include "picking/capture.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Switches every vantrel category on and keeps their lines while it lives; other messages go on
// to the handler that was there before.
class LogRecorder {
  public:
    // Handle reaches the recorder only through instance_, so it is set before the handler is
    // installed and the first message already finds it.
    LogRecorder() {
        instance_ = this;
        // The handler in place before is kept, both to pass on messages of other categories and to
        // be put back by the destructor.
        previous_ = qInstallMessageHandler(&Handle);
        // One rule switches on debug output for every category whose name starts with "vantrel.".
        QLoggingCategory::setFilterRules(QStringLiteral("vantrel.*.debug=true"));
    }
    ~LogRecorder() {
        // Clearing the rules returns the categories to their defaults, which
        // SilentUntilARuleSwitchesItOn expects to be off again after the recorder is gone.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }

    // Copies, under the lock, the messages of one category in the order they came; the match is
    // exact, so "vantrel.http" keeps nothing of another category that merely starts with it.
    std::vector<std::string> Lines(const char* category) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [c, line] : lines_) {
            if (c == category) out.push_back(line);
        }
        return out;
    }

  private:
    // Qt calls this for each message, on whatever thread logged it, hence the mutex; a null
    // category counts as empty and goes on to the handler from before.
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        const std::string category = context.category ? context.category : "";
        // rfind from position 0 can only match at the start, so this is a prefix test:
        // "vantrel.download" is kept, "qt.core" passes on.
        if (category.rfind("vantrel.", 0) != 0) {
            // When no handler was installed before, these messages are dropped.
            if (instance_->previous_) instance_->previous_(type, context, message);
            return;
        }
        std::lock_guard<std::mutex> lock(instance_->mutex_);
        instance_->lines_.emplace_back(category, message.toStdString());
    }

    // Static, since Handle is a plain function pointer that gets no object to find the living
    // recorder through.
    static inline LogRecorder* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    // Mutable so that the const Lines can take the lock.
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> lines_;
};

// The four categories must be off by default and on only while a recorder lives.
TEST(Logging, SilentUntilARuleSwitchesItOn) {
    // Rules set from outside would decide the defaults, so the check of silence would mean
    // nothing.
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) GTEST_SKIP() << "rules set from outside";
    const QLoggingCategory* categories[] = {&logHttp(), &logDownload(), &logCapture(),
                                            &logBrowser()};
    for (const QLoggingCategory* c : categories)
        EXPECT_FALSE(c->isDebugEnabled()) << c->categoryName();
    {
        // Leaving this block destroys the recorder, which must switch all four categories off
        // again.
        LogRecorder on;
        for (const QLoggingCategory* c : categories)
            EXPECT_TRUE(c->isDebugEnabled()) << c->categoryName();
    }
    for (const QLoggingCategory* c : categories)
        EXPECT_FALSE(c->isDebugEnabled()) << c->categoryName();
}

// Builds a report whose address follows its position, as p3.jpg for position 3, so each expected
// line can name it.
download::PictureReport Picture(std::size_t position, download::PictureOutcome outcome, int status,
                                std::size_t bytes, long long ms, std::string path,
                                std::string headers = "") {
    download::PictureReport r;
    r.position = position;
    r.address = "http://127.0.0.1:8080/pics/p" + std::to_string(position) + ".jpg";
    r.path = std::move(path);
    r.outcome = outcome;
    r.status = status;
    r.bytes = bytes;
    r.elapsed = std::chrono::milliseconds(ms);
    r.responseHeaders = std::move(headers);
    return r;
}

// Each outcome has its own wording; sizes take the singular at 1 byte and the plural at 0 or more
// than 1.
TEST(Logging, LinesSayWhatBecameOfAPictureAndWhy) {
    using download::PictureOutcome;
    struct Case {
        download::PictureReport report;
        const char* line;
    } cases[] = {
        {Picture(1, PictureOutcome::Saved, 200, 12345, 37, "/p/127.0.0.1/港口1.jpg"),
         "picture 1 http://127.0.0.1:8080/pics/p1.jpg: saved, status 200, 12345 bytes, 37 ms, "
         "to /p/127.0.0.1/港口1.jpg"},
        {Picture(2, PictureOutcome::BadStatus, 404, 1, 5, "/p/127.0.0.1/x2.jpg"),
         "picture 2 http://127.0.0.1:8080/pics/p2.jpg: failed: the response is no success "
         "(status outside 200-299), status 404, 1 byte, 5 ms, for /p/127.0.0.1/x2.jpg"},
        {Picture(3, PictureOutcome::FetchFailed, 0, 0, 90000, "/p/h/3.jpg"),
         "picture 3 http://127.0.0.1:8080/pics/p3.jpg: failed: no response (time limit, "
         "connection failure or cancel), status 0, 0 bytes, 90000 ms, for /p/h/3.jpg"},
        {Picture(4, PictureOutcome::Incomplete, 200, 70000, 12, "/p/h/4.jpg"),
         "picture 4 http://127.0.0.1:8080/pics/p4.jpg: failed: the body does not match its "
         "Content-Length, status 200, 70000 bytes, 12 ms, for /p/h/4.jpg"},
        {Picture(5, PictureOutcome::WriteFailed, 200, 3, 1, "/p/h/5.jpg"),
         "picture 5 http://127.0.0.1:8080/pics/p5.jpg: failed: the file could not be written, "
         "status 200, 3 bytes, 1 ms, for /p/h/5.jpg"},
        // Nothing was fetched: no status, size or time to tell.
        {Picture(6, PictureOutcome::FolderFailed, 0, 0, 0, ""),
         "picture 6 http://127.0.0.1:8080/pics/p6.jpg: failed: the host folder could not be "
         "created"},
        // Passed over because the history holds it: no failure, and nothing fetched.
        {Picture(8, PictureOutcome::AlreadySaved, 0, 0, 0, "/p/h/8.jpg"),
         "picture 8 http://127.0.0.1:8080/pics/p8.jpg: skipped: saved before (in the download "
         "history), at /p/h/8.jpg"},
    };
    // Every line is compared whole, so a change of wording, order or unit fails here.
    for (const Case& c : cases) {
        EXPECT_EQ(PictureLogLine(c.report).toStdString(), c.line);
    }
    // The percent signs of an address are no places to fill.
    download::PictureReport encoded = Picture(7, PictureOutcome::Saved, 200, 1, 1, "/p/h/7.jpg");
    // The expected line keeps both escapes character for character, so the address is neither
    // decoded nor read as a pattern.
    encoded.address = "http://127.0.0.1/a%20b%31.jpg";
    EXPECT_EQ(PictureLogLine(encoded).toStdString(),
              "picture 7 http://127.0.0.1/a%20b%31.jpg: saved, status 200, 1 byte, 1 ms, to "
              "/p/h/7.jpg");
    // The response line carries the same address unchanged, followed by the elapsed 1 ms.
    EXPECT_THAT(ResponseLogLine(encoded).toStdString(), HasSubstr("/a%20b%31.jpg after 1 ms"));

    // Expected: each CRLF of the header block becomes a single newline, and the blank line that
    // ends the headers is dropped.
    EXPECT_EQ(ResponseLogLine(Picture(1, PictureOutcome::Saved, 200, 3, 37, "",
                                      "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n"))
                  .toStdString(),
              "response from http://127.0.0.1:8080/pics/p1.jpg after 37 ms:\n"
              "HTTP/1.1 200 OK\nContent-Length: 3");
    // With FetchFailed and no headers the line says no response and still gives the elapsed 90000
    // ms.
    EXPECT_EQ(
        ResponseLogLine(Picture(3, PictureOutcome::FetchFailed, 0, 0, 90000, "")).toStdString(),
        "no response from http://127.0.0.1:8080/pics/p3.jpg after 90000 ms");
}

// A list capture, a content page and a capture that found nothing, each with its own wording.
TEST(Logging, LinesSayWhatACaptureFound) {
    picking::CaptureReport list;
    list.page = "http://127.0.0.1:8080/list_1.html";
    list.point = "500,300,0,0";
    list.element = "<div id=\"list\">";
    list.newPictures = 3;
    list.links = 3;
    picking::CaptureReport content;
    content.page = "http://127.0.0.1:8080/content_1.html";
    content.point = "500,350,0,0";
    content.element = "<div id=\"content\">";
    content.newPictures = 1;
    content.contentPage = true;
    // Leaves element, pictures and links unset, to show the wording for a capture that found
    // nothing.
    picking::CaptureReport nothing;
    nothing.page = "http://127.0.0.1:8080/list_2.html";
    nothing.point = "1,1,0,0";

    // Links are named for the list report; the content report leaves them unset and its expected
    // line ends at the picture count, 1 taking the singular.
    EXPECT_EQ(CaptureLogLine(list).toStdString(),
              "capture of http://127.0.0.1:8080/list_1.html at point 500,300,0,0: element "
              "<div id=\"list\">, 3 new pictures, 3 links");
    EXPECT_EQ(CaptureLogLine(content).toStdString(),
              "content page http://127.0.0.1:8080/content_1.html at point 500,350,0,0: element "
              "<div id=\"content\">, 1 new picture");
    // With no element the line says no element, and 0 takes the plural pictures.
    EXPECT_EQ(CaptureLogLine(nothing).toStdString(),
              "capture of http://127.0.0.1:8080/list_2.html at point 1,1,0,0: no element, 0 new "
              "pictures");
}

// The window's own work reaches the log: the page load, the capture and every picture of the
// download with its response.
TEST(Logging, TheWindowLogsLoadsCapturesAndPictures) {
    // The folder and server are made before the recorder and the window, so they are destroyed
    // after both.
    testing::TempDir dir;
    vantrel::testing::TestServer server;
    server.ServeDirectory("/gallery/", VANTREL_GALLERY_DIR);
    const std::string list = server.Url("/gallery/list_1.html");
    const std::string missing = server.Url("/gallery/pics/missing.jpg");
    // Made before the window so it catches the first page load, and destroyed after the window so
    // lines from its teardown still go to it.
    LogRecorder log;

    MainWindowOptions options;
    options.settingsFile = dir.path() / "img.ini";
    options.downloadRoot = (dir.path() / "root").string();
    bool opened = false;
    options.openFolder = [&opened](const QString&) { opened = true; };
    auto w = std::make_unique<MainWindow>(options);
    w->show();
    ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), list));
    // The point lies inside the gallery's list, which the capture is expected to turn into three
    // pictures.
    w->Controls().编辑框6->setText(QStringLiteral("500,300,0,0"));
    QTest::mouseClick(w->Controls().按钮8, Qt::LeftButton);
    ASSERT_EQ(w->Pictures().Size(), 3u);
    // A fourth picture at an address the gallery folder does not hold, to get a failure line with
    // status 404.
    w->Pictures().AppendPicture(missing, "missing");
    QTest::mouseClick(w->Controls().按钮6, Qt::LeftButton);
    // The folder opens when the download ends; waiting for that and for no running downloads makes
    // all four lines present before they are read.
    ASSERT_TRUE(testing::WaitFor([&] { return opened && w->RunningDownloads() == 0; }));

    EXPECT_THAT(log.Lines("vantrel.browser"), Contains(HasSubstr("load done: " + list)));
    const std::vector<std::string> captures = log.Lines("vantrel.capture");
    // One click, one capture line.
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_THAT(captures[0], StartsWith("capture of " + list + " at point 500,300,0,0: element <"));
    EXPECT_THAT(captures[0], HasSubstr(", 3 new pictures"));

    const std::vector<std::string> pictures = log.Lines("vantrel.download");
    // One line per picture in list order: the three captured ones first, the missing one fourth.
    ASSERT_EQ(pictures.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_THAT(pictures[i], HasSubstr(": saved, status 200"));
    EXPECT_THAT(pictures[3], StartsWith("picture 4 " + missing + ": failed: "));
    EXPECT_THAT(pictures[3], HasSubstr("status 404"));
    const std::vector<std::string> responses = log.Lines("vantrel.http");
    // One http line per picture as well; the last holds the 404 status line of the response
    // headers.
    ASSERT_EQ(responses.size(), 4u);
    EXPECT_THAT(responses[3], HasSubstr("\nHTTP/1.1 404"));
}

}  // namespace
}  // namespace vantrel::app
