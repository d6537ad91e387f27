// A whole program around the window, like the real one, for the tests that restart it: one run
// opens a page and ends; the next run, on the same folders (the XDG variables it is given), opens
// a page again and may download one picture. It prints each milestone on a line of its own.
//   app_session_probe <page-address>
//   app_session_probe <page-address> <picture-address> <download-root>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/browser/browser_session.h"
#include "app/window/main_window.h"
#include "http/cookie_store.h"
#include "pictures/picture_list.h"

namespace {

constexpr int kTimeoutMs = 20000;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The steps of one run; false when one of them did not happen in time.
bool Drive(vantrel::app::MainWindow& w, const std::string& page, const std::string& picture) {
    QSignalSpy loaded(w.ActiveBrowser(), &QWebEngineView::loadFinished);
    w.ActiveBrowser()->Navigate(page);
    if (!loaded.wait(kTimeoutMs)) return false;
    Say("loaded");
    if (picture.empty()) return true;

    // What the downloads' store holds of the earlier run's cookies.
    Say(vantrel::http::CookieStore::Get().Cookies().empty() ? "no cookies" : "cookies in");
    w.Pictures().AppendPicture(picture, "probe", page);
    w.Controls().按钮6->click();
    if (!QTest::qWaitFor([&w] { return w.RunningDownloads() == 0; }, kTimeoutMs)) return false;
    Say("downloaded");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) return 2;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    vantrel::app::BrowserSession session;

    vantrel::app::MainWindowOptions options;
    options.session = &session;
    if (argc == 4) options.downloadRoot = argv[3];
    options.openFolder = [](const QString&) {};
    auto window = std::make_unique<vantrel::app::MainWindow>(options);
    vantrel::app::MainWindow* w = window.get();
    w->show();

    const std::string page = argv[1];
    const std::string picture = argc == 4 ? argv[2] : "";
    int rc = 0;
    QTimer::singleShot(0, w, [&] {
        rc = Drive(*w, page, picture) ? 0 : 1;
        QApplication::quit();
    });
    QApplication::exec();
    window.reset();
    Say("window gone");
    return rc;
}
