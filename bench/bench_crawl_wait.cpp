// A crawl in the real window, offscreen, over the loopback server: a gallery of 3 list pages with
// 20 content pages each, walked with the content pages followed, once with the designed wait of
// the full page-open time for every page and once with "网页载入完即取". The list pages fill their
// area by a script after the load (as many galleries do), so a capture taken at the load alone
// would miss it. Prints the time of each crawl and whether both listed the same addresses.
//
//   vantrel_bench_crawl_wait [--modes off,on] [--open-time 3000] [--pages 3] [--links 20]
//
// Run it with scripts/env.sh sourced and QT_QPA_PLATFORM=offscreen.

#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program/application.h"
#include "app/window/main_window.h"
#include "pictures/picture_list.h"
#include "support/test_server.h"

namespace {

using vantrel::app::MainWindow;

// Both lie on the area's own padding.
constexpr const char* kPoint = "690,490,0,0";

std::string AreaPage(const std::string& head, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>g</title>" + head +
           "</head><body style=\"margin:0\"><div id=\"area\" style=\"position:absolute;left:0;"
           "top:0;width:700px;height:500px\">" +
           body + "</div></body></html>";
}

// The list arrives as JSON a little after the load and is written into the area then.
std::string ListPage(int page) {
    const std::string script =
        "<script>window.addEventListener('load',function(){setTimeout(function(){"
        "fetch('/list_" +
        std::to_string(page) +
        ".json').then(function(r){return r.json();}).then(function(items){"
        "var h='';items.forEach(function(it){h+='<a href=\"'+it.link+'\"><img src=\"'+it.thumb+"
        "'\" title=\"'+it.title+'\" width=\"20\" height=\"20\"></a>';});"
        "document.getElementById('area').innerHTML=h;});},120);});</script>";
    return AreaPage(script, "loading...");
}

std::string ListJson(int page, int links) {
    std::string json = "[";
    for (int i = 1; i <= links; ++i) {
        const std::string id = std::to_string(page) + "_" + std::to_string(i);
        if (i > 1) json += ",";
        json += "{\"link\":\"/c_" + id + ".html\",\"thumb\":\"/t/" + id + ".gif\",\"title\":\"t" +
                id + "\"}";
    }
    return json + "]";
}

std::string ContentPage(const std::string& id) {
    return AreaPage("", "<img src=\"/pic/" + id + ".gif\" alt=\"p" + id +
                            "\" width=\"40\" height=\"40\"><p>picture " + id + "</p>");
}

const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
    "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
    43);

struct Run {
    qint64 ms = 0;
    std::vector<std::string> addresses;
};

Run Crawl(vantrel::testing::TestServer& server, bool loadFinished, int pages, int openTime) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const std::filesystem::path dir = pattern;
    Run run;
    {
        vantrel::app::MainWindowOptions options;
        options.settingsFile = dir / "img.ini";
        options.downloadRoot = (dir / "root").string();
        options.showMessage = [](const QString&, const QString& text) {
            std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        };
        options.openFolder = [](const QString&) {};
        auto w = std::make_unique<MainWindow>(options);
        w->resize(1280, 900);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) std::abort();
        w->OptionStore().Set(vantrel::app::BoolKey("网页载入完即取"), loadFinished);
        const auto& ui = w->Controls();
        ui.编辑框6->setText(QString::fromLatin1(kPoint));
        ui.编辑框7->setText(QString::fromLatin1(kPoint));
        ui.编辑框8->setText(QString::number(openTime));
        ui.编辑框3->setText(QString::number(pages));
        ui.编辑框4->setText(QString::fromStdString(server.Url("/list_{*}.html")));
        ui.选择框3->setChecked(true);
        QTest::mouseClick(ui.按钮5, Qt::LeftButton);

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(ui.按钮10, Qt::LeftButton);  // returns once the last page is captured
        run.ms = clock.elapsed();
        for (const auto& record : w->Pictures().Snapshot()) run.addresses.push_back(record.address);

        w->close();
        QTest::qWait(200);
    }
    QTest::qWait(300);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vantrel::app::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    vantrel::app::ConfigureApplication();

    QStringList modes = {QStringLiteral("off"), QStringLiteral("on")};
    int openTime = 3000;
    int pages = 3;
    int links = 20;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--modes")) modes = args[i + 1].split(QLatin1Char(','));
        if (args[i] == QLatin1String("--open-time")) openTime = args[i + 1].toInt();
        if (args[i] == QLatin1String("--pages")) pages = args[i + 1].toInt();
        if (args[i] == QLatin1String("--links")) links = args[i + 1].toInt();
    }

    vantrel::testing::TestServer server;
    for (int p = 1; p <= pages; ++p) {
        server.Serve("/list_" + std::to_string(p) + ".html", ListPage(p));
        server.Serve("/list_" + std::to_string(p) + ".json", ListJson(p, links),
                     "application/json");
        for (int i = 1; i <= links; ++i) {
            const std::string id = std::to_string(p) + "_" + std::to_string(i);
            server.Serve("/c_" + id + ".html", ContentPage(id));
            server.Serve("/t/" + id + ".gif", kGif, "image/gif");
            server.Serve("/pic/" + id + ".gif", kGif, "image/gif");
        }
    }

    std::printf("crawl of %d list pages with %d content pages each, page-open time %d ms\n", pages,
                links, openTime);
    std::vector<Run> runs;
    for (const QString& mode : modes) {
        const bool on = mode == QLatin1String("on");
        runs.push_back(Crawl(server, on, pages, openTime));
        std::printf("网页载入完即取 %-3s %8.1f s %5zu addresses\n", on ? "on" : "off",
                    static_cast<double>(runs.back().ms) / 1000.0, runs.back().addresses.size());
        std::fflush(stdout);
    }
    if (runs.size() >= 2) {
        std::printf("same addresses in the same order: %s\n",
                    runs[0].addresses == runs[1].addresses ? "yes" : "NO");
    }
    return 0;
}
