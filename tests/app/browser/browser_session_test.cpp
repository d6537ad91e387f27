// One browser session for browsing and downloading, end to end on the engine and the loopback
// server: a login in the built-in browser is used by the downloads, cookies that picture
// responses set reach the pages, persistent cookies outlast a restart and session cookies do
// not, and the options on what a picture request sends.

#include "app/browser/browser_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/browser/cookie_bridge.h"
#include "app/window/checklist_view.h"
#include "app/window/main_window.h"
#include "download/local_path.h"
#include "http/cookie_store.h"
#include "pictures/picture_list.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::WaitFor;
using vantrel::testing::Reply;
using vantrel::testing::Request;

// Folder of the gallery pages, passed in by the build; the pictures p1.jpg and p2.jpg are read
// from it.
const std::string kGallery = VANTREL_GALLERY_DIR;
// The same point for every capture in these tests.
constexpr const char* kListPoint = "500,300,0,0";
// The first part of the fixed Accept line: only the downloads send it.
constexpr const char* kFixedAccept = "image/gif, image/x-xbitmap";

// Reads the file as raw bytes; a missing file gives an empty string, which then fails the
// comparisons with the served pictures.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A page whose pictures lie in an area under kListPoint.
std::string AreaPage(const std::vector<std::string>& pictures) {
    // The area is placed at 10,10 and is 560 by 330 pixels, so it spans x 10 to 570 and y 10 to
    // 340 and covers the point 500,300.
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>区域</title></head>"
        "<body style=\"margin:0\"><div id=\"list\" style=\"position:absolute;left:10px;"
        "top:10px;width:560px;height:330px\">";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Titles run 图1, 图2 and so on; the hotlink test expects its single picture saved under the
        // caption 图1.
        page += "<img src=\"" + pictures[i] + "\" title=\"图" + std::to_string(i + 1) +
                "\" width=\"40\" height=\"40\">";
    }
    return page + "</div></body></html>";
}

// Reply for a picture request: the bytes as JPEG, plus any extra header lines such as Set-Cookie,
// each ending in CRLF.
Reply Picture(const std::string& bytes, std::string extraHeaders = {}) {
    Reply reply;
    reply.body = bytes;
    reply.contentType = "image/jpeg";
    reply.extraHeaders = std::move(extraHeaders);
    return reply;
}

// The 403 that the member and hotlink handlers give when the cookie or the Referer is missing, so
// the picture is not saved.
Reply Refused() {
    Reply reply;
    reply.status = 403;
    reply.body = "<p>请先登录</p>";
    return reply;
}

// Tells the downloads' requests from the engine's by the fixed Accept line at the start of the
// header.
bool Downloaded(const Request& r) {
    return r.Header("Accept").rfind(kFixedAccept, 0) == 0;
}

class BrowserSessionTest : public ::testing::Test {
  protected:
    BrowserSessionTest()
        : picture1_(ReadFile(kGallery + "/pics/p1.jpg")),
          picture2_(ReadFile(kGallery + "/pics/p2.jpg")) {}

    std::filesystem::path Root() const { return dir_.path() / "root"; }
    // Pictures from the loopback server land in a folder named after its host under the download
    // root.
    std::filesystem::path Folder() const { return Root() / "127.0.0.1"; }

    // Opens a shown window on this test's settings file and download root; messages are swallowed,
    // and each folder opening is counted, which Download uses to see a download end.
    std::unique_ptr<MainWindow> Open() {
        MainWindowOptions options;
        options.settingsFile = dir_.path() / "config" / "img.ini";
        options.downloadRoot = Root().string();
        options.showMessage = [](const QString&, const QString&) {};
        options.openFolder = [this](const QString&) { ++foldersOpened_; };
        auto window = std::make_unique<MainWindow>(options);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    static bool Show(MainWindow& w, const std::string& url) {
        return testing::LoadAndWait(*w.ActiveBrowser(), url);
    }
    // Runs the script in the shown page and waits for the page it leads to.
    static bool Follow(MainWindow& w, const QString& script) {
        // The spy is made before the script runs, so a load that finishes at once is not missed.
        QSignalSpy loaded(w.ActiveBrowser(), &QWebEngineView::loadFinished);
        w.ActiveBrowser()->Evaluate(script);
        return loaded.wait(testing::kEngineTimeoutMs) && loaded.first().first().toBool();
    }
    // Clicks the capture button at kListPoint and waits until the checklist shows the expected
    // number of rows.
    static bool Capture(MainWindow& w, int rows) {
        w.Controls().编辑框6->setText(QString::fromLatin1(kListPoint));
        QTest::mouseClick(w.Controls().按钮8, Qt::LeftButton);
        return WaitFor([&] { return w.Controls().超级列表框1->model()->rowCount() == rows; });
    }
    // A download counts as done when the window opened the folder once more than before and no
    // download is running.
    bool Download(MainWindow& w) {
        const int before = foldersOpened_;
        QTest::mouseClick(w.Controls().按钮6, Qt::LeftButton);
        return WaitFor([&] { return foldersOpened_ > before && w.RunningDownloads() == 0; });
    }
    // Keeps only the requests with the fixed Accept line, in the order the server got them.
    std::vector<Request> DownloadRequests() const {
        std::vector<Request> requests = server_.Requests();
        requests.erase(std::remove_if(requests.begin(), requests.end(),
                                      [](const Request& r) { return !Downloaded(r); }),
                       requests.end());
        return requests;
    }
    // The cookies of the last request for the path (the engine asks for a page's icon as well).
    std::string CookiesSentFor(const std::string& path) const {
        const std::vector<Request> requests = server_.Requests();
        // Searches from the newest request, so a page shown twice reports the cookies of its
        // latest load.
        for (auto r = requests.rbegin(); r != requests.rend(); ++r) {
            if (r->path == path) return r->Header("Cookie");
        }
        ADD_FAILURE() << "no request for " << path;
        return {};
    }
    static QWebEngineCookieStore* BrowserCookies(MainWindow& w) {
        return w.Session()->Profile()->cookieStore();
    }
    // Counts the signals whose cookie, their first argument, has the given name.
    static int Count(const QSignalSpy& spy, const char* name) {
        int n = 0;
        for (const QList<QVariant>& call : spy) {
            n += call.first().value<QNetworkCookie>().name() == name ? 1 : 0;
        }
        return n;
    }

    testing::TempDir dir_;
    vantrel::testing::TestServer server_;
    const std::string picture1_;
    const std::string picture2_;
    int foldersOpened_ = 0;
};

TEST_F(BrowserSessionTest, EveryWebViewUsesTheOnePersistentProfile) {
    server_.Serve("/opener.html", "<p>opener</p>");
    server_.Serve("/opened.html", "<p>opened</p>");
    auto w = Open();
    QWebEngineProfile* profile = w->Session()->Profile();
    ASSERT_EQ(w->Session(), BrowserSession::Current());
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_EQ(profile->storageName(), QStringLiteral("vantrel"));
    // Storage and cache lie under vantrel/browser in the XDG folders that the test main points at
    // its temporary folder.
    EXPECT_EQ(profile->persistentStoragePath(),
              qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/vantrel/browser"));
    EXPECT_EQ(profile->cachePath(),
              qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/vantrel/browser"));

    // A tab that a page opens as a new window as well.
    ASSERT_TRUE(Show(*w, server_.Url("/opener.html")));
    // The script opens a second tab, whose view must share the profile too.
    w->ActiveBrowser()->Evaluate(QStringLiteral("window.open('/opened.html')"));
    ASSERT_TRUE(WaitFor([&] { return w->BrowserList().size() == 2; }));
    std::vector<WebView*> views = w->BrowserList();
    // The template and content browsers are checked as well, not just the tabs.
    views.push_back(w->TemplateBrowser());
    views.push_back(w->ContentBrowser());
    for (WebView* view : views) EXPECT_EQ(view->page()->profile(), profile);
}

TEST_F(BrowserSessionTest, ALoginInTheBrowserIsUsedByTheDownloadsUntilTheLogout) {
    // The login sets an HttpOnly session cookie and a persistent one; member pictures answer only
    // with the session cookie.
    server_.Serve("/login.html",
                  "<form id=\"f\" method=\"post\" action=\"/login\">"
                  "<input name=\"user\" value=\"me\"><input type=\"submit\"></form>");
    // Answers the login with a 303 to the members page while setting the session cookie and one
    // that lasts a day.
    server_.Handle("/login", [](const Request&) {
        Reply reply;
        reply.status = 303;
        reply.extraHeaders =
            "Location: /members.html\r\n"
            "Set-Cookie: member=S3cret; Path=/; HttpOnly\r\n"
            "Set-Cookie: remembered=R1; Path=/; Max-Age=86400\r\n";
        return reply;
    });
    server_.Serve("/members.html", AreaPage({"/members/a.jpg", "/members/b.jpg"}));
    server_.Serve("/logout.html", "<p>bye</p>", "text/html", 200,
                  "Set-Cookie: member=; Path=/; HttpOnly; Max-Age=0\r\n");
    // Each member picture handler gives the picture only when the request carries the session
    // cookie, and Refused otherwise.
    const auto member = [](const std::string& bytes) {
        return [bytes](const Request& r) {
            return r.Header("Cookie").find("member=S3cret") != std::string::npos ? Picture(bytes)
                                                                                 : Refused();
        };
    };
    server_.Handle("/members/a.jpg", member(picture1_));
    server_.Handle("/members/b.jpg", member(picture2_));

    auto w = Open();
    ASSERT_TRUE(Show(*w, server_.Url("/login.html")));
    // The form posts to /login, whose 303 leads the engine on to members.html.
    ASSERT_TRUE(Follow(*w, QStringLiteral("document.getElementById('f').submit()")));
    ASSERT_EQ(w->ActiveBrowser()->CurrentAddress(), server_.Url("/members.html"));
    // The session cookie is out of the page's reach, yet the downloads get it.
    EXPECT_EQ(w->ActiveBrowser()->Evaluate(QStringLiteral("document.cookie")).toString(),
              QStringLiteral("remembered=R1"));

    // The members page holds two pictures under the capture point.
    ASSERT_TRUE(Capture(*w, 2));
    ASSERT_TRUE(Download(*w));
    const std::vector<pictures::PictureRecord> records = w->Pictures().Snapshot();
    ASSERT_EQ(records.size(), 2u);
    const std::string served[] = {picture1_, picture2_};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].address);
        EXPECT_TRUE(records[i].downloaded);
        EXPECT_EQ(records[i].page, server_.Url("/members.html"));
        // The file path is built from the host folder, the position counted from 1 and the
        // record's caption.
        EXPECT_TRUE(ReadFile(download::PictureFilePath(Folder().string(), i + 1,
                                                       records[i].caption)) == served[i]);
    }
    // Only the two picture requests carry the fixed Accept line.
    const std::vector<Request> sent = DownloadRequests();
    ASSERT_EQ(sent.size(), 2u);
    for (const Request& r : sent) {
        EXPECT_THAT(r.Header("Cookie"), HasSubstr("member=S3cret"));
        EXPECT_THAT(r.Header("Cookie"), HasSubstr("remembered=R1"));
    }

    // Logged out in the browser, the downloads are logged out too.
    QSignalSpy removed(BrowserCookies(*w), &QWebEngineCookieStore::cookieRemoved);
    // The logout reply expires member with Max-Age=0; the wait below makes sure the browser store
    // removed it before the next download.
    ASSERT_TRUE(Show(*w, server_.Url("/logout.html")));
    ASSERT_TRUE(WaitFor([&] { return Count(removed, "member") > 0; }));
    ASSERT_TRUE(Show(*w, server_.Url("/members.html")));
    // The query makes this address differ from the one downloaded before; the members page is
    // given as its page.
    w->Pictures().AppendPicture(server_.Url("/members/a.jpg?again"), "again",
                                server_.Url("/members.html"));
    ASSERT_TRUE(Download(*w));
    // Without the session cookie the handler refuses, so the new record stays not downloaded.
    EXPECT_FALSE(w->Pictures().Snapshot().back().downloaded);
    EXPECT_THAT(DownloadRequests().back().Header("Cookie"), Not(HasSubstr("member=")));
}

TEST_F(BrowserSessionTest, CookiesThatPictureResponsesSetReachThePagesOnceAndGoWithThem) {
    server_.Serve("/start.html", "<p>start</p>");
    server_.Serve("/after.html", "<p>after</p>");
    // The first picture sets a cookie and the second expires it with Max-Age=0.
    server_.ServeReply("/pics/mark.jpg",
                       Picture(picture1_, "Set-Cookie: fromPicture=P1; Path=/\r\n"));
    server_.ServeReply("/pics/unmark.jpg",
                       Picture(picture2_, "Set-Cookie: fromPicture=; Path=/; Max-Age=0\r\n"));
    auto w = Open();
    ASSERT_TRUE(Show(*w, server_.Url("/start.html")));
    // The spies start after the start page has loaded, so only changes caused by the downloads are
    // counted.
    QSignalSpy added(BrowserCookies(*w), &QWebEngineCookieStore::cookieAdded);
    QSignalSpy removed(BrowserCookies(*w), &QWebEngineCookieStore::cookieRemoved);

    w->Pictures().AppendPicture(server_.Url("/pics/mark.jpg"), "mark");
    ASSERT_TRUE(Download(*w));
    // The cookie reaches the browser store some time after the download, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return Count(added, "fromPicture") > 0; }));
    ASSERT_TRUE(Show(*w, server_.Url("/after.html")));
    EXPECT_THAT(CookiesSentFor("/after.html"), HasSubstr("fromPicture=P1"));

    // No echo: the browser's copy does not come back as a change, and each store holds it once.
    QTest::qWait(CookieBridge::kSaveDelayMs + 500);
    // After waiting longer than the bridge's save delay, an echo would have shown as a second add
    // or as a remove.
    EXPECT_EQ(Count(added, "fromPicture"), 1);
    EXPECT_EQ(Count(removed, "fromPicture"), 0);
    // The download store must hold the cookie exactly once, with no copy taken back from the
    // browser.
    const std::vector<http::JarCookie> held = http::CookieStore::Get().Cookies();
    EXPECT_EQ(std::count_if(held.begin(), held.end(),
                            [](const http::JarCookie& c) { return c.name == "fromPicture"; }),
              1);

    // A response that removes the cookie removes it from the pages too.
    w->Pictures().AppendPicture(server_.Url("/pics/unmark.jpg"), "unmark");
    ASSERT_TRUE(Download(*w));
    // The removal also reaches the browser store only later, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return Count(removed, "fromPicture") > 0; }));
    ASSERT_TRUE(Show(*w, server_.Url("/after.html")));
    EXPECT_THAT(CookiesSentFor("/after.html"), Not(HasSubstr("fromPicture")));
}

// A hotlink-protected host answers only when the Referer is the page that shows the picture.
TEST_F(BrowserSessionTest, OptionsSendThePageAsRefererAndTheEnginesAgent) {
    const std::string page = server_.Url("/hot/page.html");
    server_.Serve("/hot/page.html", AreaPage({"/hot/pic.jpg"}));
    server_.Handle("/hot/pic.jpg", [this, page](const Request& r) {
        return r.Header("Referer") == page ? Picture(picture1_) : Refused();
    });
    auto w = Open();
    ASSERT_TRUE(Show(*w, page));
    // The first request the server saw is the engine's load of the page, so its User-Agent is the
    // engine's own.
    const std::string engineAgent = server_.Requests().front().Header("User-Agent");
    ASSERT_TRUE(Capture(*w, 1));

    ASSERT_TRUE(Download(*w));
    // With both options off the host refuses, since the Referer is not the page, and the one
    // record stays not downloaded.
    EXPECT_FALSE(w->Pictures().RecordAt(1)->downloaded);
    // A failed picture keeps its row in the checklist.
    EXPECT_EQ(w->Controls().超级列表框1->model()->rowCount(), 1);
    // By default the Referer sent is the picture's own address.
    EXPECT_EQ(DownloadRequests().back().Header("Referer"), server_.Url("/hot/pic.jpg"));
    // By default the downloads send this fixed agent, not the engine's.
    EXPECT_EQ(DownloadRequests().back().Header("User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");

    ASSERT_TRUE(w->OptionStore().Set(BoolKey("来源网页作Referer"), true));
    ASSERT_TRUE(w->OptionStore().Set(BoolKey("下载用浏览器标识"), true));
    // With both options on, the same record is tried again on the next click.
    ASSERT_TRUE(Download(*w));
    EXPECT_TRUE(w->Pictures().RecordAt(1)->downloaded);
    // Position 1 and the caption 图1 from the page's title give the file's name.
    EXPECT_TRUE(ReadFile(download::PictureFilePath(Folder().string(), 1, "图1")) == picture1_);
    EXPECT_EQ(DownloadRequests().back().Header("Referer"), page);
    EXPECT_EQ(DownloadRequests().back().Header("User-Agent"), engineAgent);
    // The agent the engine sent equals the session's, which the downloads copy.
    EXPECT_EQ(engineAgent, w->Session()->UserAgent());
}

// The program started again on the same folders: what the first run's login left is sent by the
// second run's pages and downloads, as far as it was meant to last; a third run after the
// browser's folder was deleted sends nothing.
TEST_F(BrowserSessionTest, AfterARestartPersistentCookiesAreSentAndSessionCookiesAreNot) {
    server_.Handle("/login", [](const Request&) {
        Reply reply;
        reply.status = 303;
        reply.extraHeaders =
            "Location: /welcome.html\r\n"
            "Set-Cookie: session=S; Path=/; HttpOnly\r\n"
            "Set-Cookie: lasting=L; Path=/; Max-Age=86400; HttpOnly\r\n";
        return reply;
    });
    server_.Serve("/welcome.html", "<p>welcome</p>");
    server_.Serve("/again.html", "<p>again</p>");
    server_.ServeReply("/pics/a.jpg", Picture(picture1_));

    // The probe runs as its own process on this test's folders, so its browser profile lies under
    // dir_ and not under the test main's folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString(dir_.path().string());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    // Runs the probe, waiting up to two minutes, expects a normal exit with code 0, and returns
    // what it printed.
    const auto run = [&](const QStringList& args) {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(VANTREL_SESSION_PROBE), args);
        EXPECT_TRUE(probe.waitForFinished(120000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        return probe.readAllStandardOutput().toStdString();
    };

    // First run: it only loads the login address, whose 303 leads to welcome.html, which is sent
    // both cookies.
    EXPECT_EQ(run({QString::fromStdString(server_.Url("/login"))}), "loaded\nwindow gone\n");
    EXPECT_EQ(CookiesSentFor("/welcome.html"), "session=S; lasting=L");
    // The first run left the browser's folder with its stored cookies.
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "data" / "vantrel" / "browser"));

    const std::string again = server_.Url("/again.html");
    // Second run: it loads again.html and downloads a.jpg into Root; its output reports whether
    // the downloads got cookies.
    EXPECT_EQ(
        run({QString::fromStdString(again), QString::fromStdString(server_.Url("/pics/a.jpg")),
             QString::fromStdString(Root().string())}),
        "loaded\ncookies in\ndownloaded\nwindow gone\n");
    // Only the Max-Age cookie outlived the first process; the session cookie ended with it.
    EXPECT_EQ(CookiesSentFor("/again.html"), "lasting=L");
    ASSERT_EQ(DownloadRequests().size(), 1u);
    // The download of the second run sends the same lasting cookie as its page.
    EXPECT_EQ(DownloadRequests().front().Header("Cookie"), "lasting=L");
    EXPECT_TRUE(ReadFile(download::PictureFilePath(Folder().string(), 1, "probe")) == picture1_);

    // Deleting the browser's folder logs out of every site, for the downloads too.
    std::filesystem::remove_all(dir_.path() / "data" / "vantrel" / "browser");
    // With the browser's folder gone the third run starts with no stored cookies at all.
    EXPECT_EQ(
        run({QString::fromStdString(again), QString::fromStdString(server_.Url("/pics/a.jpg")),
             QString::fromStdString(Root().string())}),
        "loaded\nno cookies\ndownloaded\nwindow gone\n");
    EXPECT_EQ(CookiesSentFor("/again.html"), "");
    // The server keeps the requests of every run, so this is the second download request in all.
    ASSERT_EQ(DownloadRequests().size(), 2u);
    EXPECT_EQ(DownloadRequests().back().Header("Cookie"), "");
}

// Cookies as the two stores write them, both ways.
TEST(CookieConversion, BrowserAndDownloadCookiesMatchFieldForField) {
    struct Case {
        const char* name;
        http::JarCookie jar;
        QString domain;  // as the browser reports it
    };
    // Builds a jar cookie that varies only in the fields under test; the name stays n and the
    // value v=1, which itself holds an equals sign.
    const auto jar = [](std::string domain, bool subdomains, std::string path, bool secure,
                        bool httpOnly, long long expires) {
        http::JarCookie c;
        c.domain = std::move(domain);
        c.includeSubdomains = subdomains;
        c.path = std::move(path);
        c.secure = secure;
        c.httpOnly = httpOnly;
        c.expires = expires;
        c.name = "n";
        c.value = "v=1";
        return c;
    };
    // expires 0 marks a session cookie; the browser reports the domain cookie with a leading dot.
    const Case cases[] = {
        {"host's own session cookie", jar("127.0.0.1", false, "/", false, true, 0),
         QStringLiteral("127.0.0.1")},
        {"domain cookie", jar("pics.test", true, "/m", false, false, 2000000000),
         QStringLiteral(".pics.test")},
        {"secure", jar("pics.test", false, "/", true, false, 2000000000),
         QStringLiteral("pics.test")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNetworkCookie browser = BrowserCookieFromJar(c.jar);
        EXPECT_EQ(browser.isHttpOnly(), c.jar.httpOnly);
        EXPECT_EQ(browser.isSecure(), c.jar.secure);
        EXPECT_EQ(browser.isSessionCookie(), c.jar.expires == 0);
        // A host's own cookie goes to the browser without a domain; the origin names the host.
        EXPECT_EQ(browser.domain(), c.jar.includeSubdomains ? c.domain : QString());
        // The origin takes the jar domain as its host and https only for secure cookies.
        EXPECT_EQ(CookieOrigin(c.jar).host().toStdString(), c.jar.domain);
        EXPECT_EQ(CookieOrigin(c.jar).scheme(), c.jar.secure ? "https" : "http");
        // The browser reports it back with its domain filled in.
        browser.setDomain(c.domain);
        // The round trip must give back the jar cookie equal in every field.
        EXPECT_EQ(JarCookieFromBrowser(browser), c.jar);
    }
    // A tab in the value makes the conversion to a jar cookie give nothing.
    QNetworkCookie broken("a", "b\tc");
    broken.setDomain(QStringLiteral("pics.test"));
    EXPECT_FALSE(JarCookieFromBrowser(broken).has_value());
    EXPECT_FALSE(JarCookieFromBrowser(QNetworkCookie("a", "b")).has_value());  // no domain
}

}  // namespace
}  // namespace vantrel::app
