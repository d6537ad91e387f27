// Finding the pictures' area by itself on big gallery pages, in the real web view, offscreen, over
// the loopback server. For every size, a generated list page of that many picture cards (with
// the furniture of a real site around them) is opened, given a moment, and the area is found
// several times for each kind: the time of one WebView::FindArea call (the script in the page,
// its answer, the hand-over of the element and of the text to scan) and the number of cards found.
//
//   vantrel_bench_area_find [--sizes 1000,10000] [--repeats 5] [--settle 2000]
//
// Run it with scripts/env.sh sourced; QT_QPA_PLATFORM defaults to offscreen.

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/browser/web_view.h"
#include "app/program/application.h"
#include "support/gallery_sites.h"
#include "support/test_server.h"

namespace {

using vantrel::picking::AreaKind;

std::vector<int> ParseList(const QString& text) {
    std::vector<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        out.push_back(part.toInt());
    }
    return out;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vantrel::app::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    vantrel::app::ConfigureApplication();

    std::vector<int> sizes = {1000, 10000};
    int repeats = 5;
    int settleMs = 2000;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sizes")) sizes = ParseList(args[i + 1]);
        if (args[i] == QLatin1String("--repeats")) repeats = args[i + 1].toInt();
        if (args[i] == QLatin1String("--settle")) settleMs = args[i + 1].toInt();
    }

    vantrel::testing::TestServer server;
    vantrel::testing::ServeGallerySites(server);  // the pictures
    for (int size : sizes) {
        server.Serve("/big_" + std::to_string(size) + ".html",
                     vantrel::testing::BigGalleryPage(size), "text/html; charset=utf-8");
    }

    std::printf("%8s %-9s %10s %10s %10s %8s\n", "cards", "kind", "median ms", "min ms", "max ms",
                "found");
    for (int size : sizes) {
        vantrel::app::WebView view;
        view.resize(1280, 900);
        view.show();
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(
            QUrl(QString::fromStdString(server.Url("/big_" + std::to_string(size) + ".html"))));
        if (!loaded.wait(120000)) {
            std::fprintf(stderr, "page of %d cards did not load\n", size);
            return 1;
        }
        QTest::qWait(settleMs);
        const std::pair<AreaKind, const char*> kinds[] = {{AreaKind::Cards, "cards"},
                                                          {AreaKind::Pictures, "pictures"},
                                                          {AreaKind::Content, "content"}};
        for (const auto& [kind, name] : kinds) {
            std::vector<double> times;
            std::size_t found = 0;
            for (int r = 0; r < repeats; ++r) {
                QElapsedTimer timer;
                timer.start();
                const vantrel::picking::FoundArea area = view.FindArea(kind);
                times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
                found = area.items;
                view.ReleaseElement(area.element);
            }
            std::printf("%8d %-9s %10.1f %10.1f %10.1f %8zu\n", size, name, Median(times),
                        *std::min_element(times.begin(), times.end()),
                        *std::max_element(times.begin(), times.end()), found);
        }
    }
    return 0;
}
