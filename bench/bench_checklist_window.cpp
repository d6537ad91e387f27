// The checklist of the real window, offscreen: how long one rebuild holds the GUI thread, from the
// model taking the new rows through the view's layout and paint, with the columns of
// "显示图片信息" off and on; then the window's resident memory while the list of 100,000 rows is
// scrolled from top to bottom with previews on (the pictures come from the loopback server).
//
//   vantrel_bench_checklist_window [RECORDS [REPEATS [SCROLL_ROWS]]]
//
// Prints "name: value" lines. Run it with scripts/env.sh sourced.

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/options.h"
#include "app/window/checklist_model.h"
#include "app/window/main_window.h"
#include "picking/checklist.h"
#include "pictures/picture_list.h"
#include "support/sample_pictures.h"
#include "support/test_server.h"

namespace {

using vantrel::app::MainWindow;

double RssMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

struct Window {
    std::filesystem::path dir;
    std::unique_ptr<MainWindow> window;

    Window() {
        char name[] = "/tmp/vantrel-bench-checklist-XXXXXX";
        dir = mkdtemp(name);
        vantrel::app::MainWindowOptions options;
        options.settingsFile = dir / "img.ini";
        options.downloadRoot = (dir / "root").string();
        options.savedListFile = (dir / "pending.txt").string();
        options.showMessage = [](const QString&, const QString&) {};
        options.openFolder = [](const QString&) {};
        window = std::make_unique<MainWindow>(options);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) std::abort();
    }
    ~Window() {
        window.reset();
        std::filesystem::remove_all(dir);
    }
};

// Fills the window's list with pictures whose facts are known, so that no probe runs.
void Fill(MainWindow& w, std::size_t n, const std::string& base) {
    vantrel::pictures::PictureFacts facts;
    facts.settled = true;
    facts.type = vantrel::pictures::PictureType::Jpeg;
    facts.width = 1600;
    facts.height = 1200;
    facts.bytes = 245000;
    char address[128];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(address, sizeof address, "%s/pictures/2024/%07zu_full.jpg", base.c_str(), i);
        w.Pictures().AppendPicture(address, "Picture " + std::to_string(i) + " of the set");
        w.Pictures().SetFacts(address, facts);
    }
    w.Pictures().UpdatePictureCount();
}

void Rebuilds(std::size_t records, int repeats, bool shown) {
    Window w;
    w.window->OptionStore().Set(vantrel::app::BoolKey("显示图片信息"), shown);
    Fill(*w.window, records, "http://img.example.test");
    QTreeView* view = w.window->Controls().超级列表框1;
    vantrel::app::ChecklistModel* model = vantrel::app::ChecklistModelOf(view);
    // The view shows as many rows before every rebuild measured, as after a capture that added
    // none.
    vantrel::picking::ChecklistBuilder builder(w.window->Pictures());
    model->ReplaceRows(builder.Build().rows);
    QTest::qWait(300);
    std::vector<double> apply;
    std::vector<double> total;
    for (int k = 0; k < repeats; ++k) {
        vantrel::picking::ChecklistBuild build = builder.Build();
        QElapsedTimer timer;
        timer.start();
        model->ReplaceRows(std::move(build.rows));
        apply.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // The view lays its rows out and paints on the next turn of the event loop.
        QApplication::processEvents();
        view->viewport()->repaint();
        total.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(apply.begin(), apply.end());
    std::sort(total.begin(), total.end());
    const char* name = shown ? "rebuild.facts_shown" : "rebuild.plain";
    std::printf("%s.records: %zu\n", name, records);
    std::printf("%s.apply_ms_median: %.1f\n", name, apply[apply.size() / 2]);
    std::printf("%s.apply_layout_paint_ms_median: %.1f\n", name, total[total.size() / 2]);
    std::printf("%s.apply_layout_paint_ms_max: %.1f\n", name, total.back());
    std::fflush(stdout);
}

void ScrollMemory(std::size_t rows) {
    vantrel::testing::TestServer server;
    const std::string picture = vantrel::testing::Convert("-size 800x600 plasma:", ".jpg");
    if (picture.empty()) {
        std::printf("scroll: convert is not installed\n");
        return;
    }
    server.SetFallback([&](const vantrel::testing::Request&) {
        vantrel::testing::Reply reply;
        reply.body = picture;
        reply.contentType = "image/jpeg";
        return reply;
    });
    Window w;
    w.window->OptionStore().Set(vantrel::app::BoolKey("显示图片信息"), true);
    const std::string root = server.Url("/");
    Fill(*w.window, rows, root.substr(0, root.size() - 1));
    QTreeView* view = w.window->Controls().超级列表框1;
    vantrel::app::ChecklistModel* model = vantrel::app::ChecklistModelOf(view);
    model->ReplaceRows(vantrel::picking::ChecklistBuilder(w.window->Pictures()).Build().rows);
    // The list is narrow: the other columns are made narrower still, so that the previews show.
    for (int column = 0; column < vantrel::app::ChecklistModel::kPreviewColumn; ++column)
        view->setColumnWidth(column, 8);
    QTest::qWait(1000);
    const double before = RssMiB();
    double most = before;
    QScrollBar* bar = view->verticalScrollBar();
    constexpr int kSteps = 400;
    QElapsedTimer timer;
    timer.start();
    for (int step = 0; step <= kSteps; ++step) {
        bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * step / kSteps));
        QTest::qWait(25);
        most = std::max(most, RssMiB());
    }
    QTest::qWait(1000);
    std::printf("scroll.rows: %zu\n", rows);
    std::printf("scroll.view: %dx%d visible %d columns %d\n", view->viewport()->width(),
                view->viewport()->height(), view->isVisible() ? 1 : 0, model->columnCount());
    std::printf("scroll.positions: %d\n", kSteps + 1);
    std::printf("scroll.requests: %zu\n", server.RequestCount());
    std::printf("scroll.seconds: %.1f\n", static_cast<double>(timer.elapsed()) / 1000.0);
    std::printf("scroll.rss_before_mib: %.1f\n", before);
    std::printf("scroll.rss_most_mib: %.1f\n", most);
    std::printf("scroll.rss_after_mib: %.1f\n", RssMiB());
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t scroll = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100000;
    if (records > 0) {
        Rebuilds(records, repeats, false);
        Rebuilds(records, repeats, true);
    }
    if (scroll > 0) ScrollMemory(scroll);
    return 0;
}
