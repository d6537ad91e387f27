// The checklist of the real window, offscreen: how long one rebuild holds the GUI thread, from the
// model taking the new rows through the view's layout and paint, with the columns of
// "显示图片信息" off and on; then the window's resident memory while the list of 100,000 rows is
// scrolled from top to bottom, page by page, with previews on, so that every row passes through
// the view and asks for its preview (the pictures come from a loopback server in a process of
// its own).
//
//   vantrel_bench_checklist_window [RECORDS [REPEATS [SCROLL_ROWS]]]
//
// Prints "name: value" lines. Run it with scripts/env.sh sourced.

#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/memory.h"
#include "app/core/options.h"
#include "app/window/checklist_model.h"
#include "app/window/checklist_view.h"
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
        // The left panel dragged open, as a user who looks at the list has it.
        std::ofstream(dir / "img.ini", std::ios::binary) << "[界面]\n分隔=292\n";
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

// Shows every row of the list in the window's view, as after a capture. The window's
// once-a-second timer, which hands freed memory back to the system, is stopped: it is timed on its
// own, not as part of whichever step it happens to follow.
vantrel::app::ChecklistModel* ShowRows(Window& w, vantrel::picking::ChecklistBuilder& builder) {
    vantrel::app::ChecklistModel* model =
        vantrel::app::ChecklistModelOf(w.window->Controls().超级列表框1);
    model->ReplaceRows(builder.Build().rows);
    w.window->Controls().时钟1->stop();
    QTest::qWait(300);
    return model;
}

// Built on a worker, as the window's rebuilds are: the snapshot is taken and freed there.
vantrel::picking::ChecklistBuild BuildOnWorker(vantrel::picking::ChecklistBuilder& builder) {
    vantrel::picking::ChecklistBuild build;
    std::thread([&] { build = builder.Build(); }).join();
    return build;
}

void Rebuilds(std::size_t records, int repeats, bool shown) {
    Window w;
    w.window->OptionStore().Set(vantrel::app::BoolKey("显示图片信息"), shown);
    Fill(*w.window, records, "http://img.example.test");
    vantrel::app::ChecklistView* view = w.window->Controls().超级列表框1;
    vantrel::picking::ChecklistBuilder builder(w.window->Pictures());
    vantrel::app::ChecklistModel* model = ShowRows(w, builder);
    std::vector<double> trim;
    std::vector<double> apply;
    std::vector<double> layout;
    std::vector<double> total;
    for (int k = 0; k < repeats; ++k) {
        vantrel::picking::ChecklistBuild build = BuildOnWorker(builder);
        QElapsedTimer timer;
        timer.start();
        model->ReplaceRows(std::move(build.rows));
        apply.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // The view lays its rows out and paints on the next turn of the event loop.
        QApplication::processEvents();
        layout.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        view->viewport()->repaint();
        total.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // The old table is freed on a worker meanwhile.
        QTest::qWait(200);
        timer.restart();
        vantrel::app::TrimWorkingSet();
        trim.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(trim.begin(), trim.end());
    std::sort(apply.begin(), apply.end());
    std::sort(layout.begin(), layout.end());
    std::sort(total.begin(), total.end());
    const char* name = shown ? "rebuild.facts_shown" : "rebuild.plain";
    std::printf("%s.records: %zu\n", name, records);
    std::printf("%s.apply_ms_median: %.1f\n", name, apply[apply.size() / 2]);
    std::printf("%s.apply_layout_ms_median: %.1f\n", name, layout[layout.size() / 2]);
    std::printf("%s.apply_layout_paint_ms_median: %.1f\n", name, total[total.size() / 2]);
    std::printf("%s.apply_layout_paint_ms_max: %.1f\n", name, total.back());
    std::printf("%s.trim_after_ms_median: %.1f\n", name, trim[trim.size() / 2]);
    std::fflush(stdout);
}

// A click on a column's header of the facts with the list sorted by nothing yet, and then a
// rebuild while sorted (a capture adding rows keeps the order the user chose): how long each
// holds the GUI thread. The facts differ from row to row, as a real gallery's do.
void Sorts(std::size_t records, int repeats) {
    Window w;
    w.window->OptionStore().Set(vantrel::app::BoolKey("显示图片信息"), true);
    char address[128];
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < records; ++i) {
        seed = seed * 1664525u + 1013904223u;
        vantrel::pictures::PictureFacts facts;
        facts.settled = true;
        facts.type = (seed >> 8) % 3 == 0 ? vantrel::pictures::PictureType::Png
                                          : vantrel::pictures::PictureType::Jpeg;
        facts.width = 200 + static_cast<int>((seed >> 4) % 1800);
        facts.height = 150 + static_cast<int>((seed >> 14) % 1200);
        facts.bytes = 10000 + static_cast<long long>(seed % 900000);
        std::snprintf(address, sizeof address, "http://img.example.test/p/%08x/%07zu.jpg",
                      static_cast<unsigned>(seed), i);
        w.window->Pictures().AppendPicture(address, "Picture " + std::to_string(seed % 100000));
        w.window->Pictures().SetFacts(address, facts);
    }
    w.window->Pictures().UpdatePictureCount();
    vantrel::picking::ChecklistBuilder builder(w.window->Pictures());
    vantrel::app::ChecklistModel* model = ShowRows(w, builder);
    using vantrel::app::ChecklistModel;
    const struct {
        const char* name;
        int column;
    } columns[] = {{"address", ChecklistModel::kAddressColumn},
                   {"caption", ChecklistModel::kCaptionColumn},
                   {"size", ChecklistModel::kSizeColumn},
                   {"bytes", ChecklistModel::kBytesColumn},
                   {"type", ChecklistModel::kTypeColumn}};
    for (const auto& column : columns) {
        std::vector<double> click;
        std::vector<double> rebuild;
        for (int k = 0; k < repeats; ++k) {
            const Qt::SortOrder order = k % 2 == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
            QElapsedTimer timer;
            timer.start();
            model->sort(column.column, order);
            click.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            vantrel::picking::ChecklistBuild build = BuildOnWorker(builder);
            timer.restart();
            model->ReplaceRows(std::move(build.rows));
            rebuild.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            QTest::qWait(200);
        }
        std::sort(click.begin(), click.end());
        std::sort(rebuild.begin(), rebuild.end());
        std::printf("sort.%s.records: %zu\n", column.name, records);
        std::printf("sort.%s.click_ms_median: %.1f\n", column.name, click[click.size() / 2]);
        std::printf("sort.%s.rebuild_sorted_ms_median: %.1f\n", column.name,
                    rebuild[rebuild.size() / 2]);
        std::fflush(stdout);
    }
}

// The pictures come from a loopback server in a process of its own, started before the
// application, so that the server's own memory (it keeps every request it saw) is not counted as
// the window's. Returns the server's root address, or empty when no picture could be made.
std::string StartPictureServer() {
    const std::string picture = vantrel::testing::Convert("-size 800x600 plasma:", ".jpg");
    if (picture.empty()) return {};
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::close(pipe[0]);
        // Ends with the bench.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        vantrel::testing::TestServer server;
        server.SetFallback([&](const vantrel::testing::Request&) {
            vantrel::testing::Reply reply;
            reply.body = picture;
            reply.contentType = "image/jpeg";
            return reply;
        });
        const std::string root = server.Url("/");
        if (::write(pipe[1], root.data(), root.size()) < 0) ::_exit(1);
        ::close(pipe[1]);
        for (;;) ::pause();
    }
    ::close(pipe[1]);
    char root[256];
    const ssize_t got = ::read(pipe[0], root, sizeof root);
    ::close(pipe[0]);
    return got > 0 ? std::string(root, static_cast<std::size_t>(got)) : std::string();
}

void ScrollMemory(std::size_t rows, const std::string& root) {
    if (root.empty()) {
        std::printf("scroll: no picture server (is convert installed?)\n");
        return;
    }
    Window w;
    w.window->OptionStore().Set(vantrel::app::BoolKey("显示图片信息"), true);
    Fill(*w.window, rows, root.substr(0, root.size() - 1));
    vantrel::app::ChecklistView* view = w.window->Controls().超级列表框1;
    vantrel::app::ChecklistModel* model = vantrel::app::ChecklistModelOf(view);
    model->ReplaceRows(vantrel::picking::ChecklistBuilder(w.window->Pictures()).Build().rows);
    QTest::qWait(500);
    // The list is narrow: scrolled to its right edge, where the previews are.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    QTest::qWait(1000);
    const std::size_t receivedBefore = model->PreviewsReceived();
    const double before = RssMiB();
    double most = before;
    // Page by page from the first row to the last, each page painted, as fast as the window
    // goes: every row passes through the view and asks for its preview.
    QScrollBar* bar = view->verticalScrollBar();
    const int page = std::max(1, bar->pageStep());
    int positions = 0;
    const int pages = bar->maximum() / page + 1;
    std::vector<double> quarters;  // the resident size after each quarter of the list
    QElapsedTimer timer;
    timer.start();
    for (int value = 0; value <= bar->maximum(); value += page) {
        bar->setValue(value);
        QApplication::processEvents();
        if (++positions % 64 == 0) {
            QTest::qWait(2);
            most = std::max(most, RssMiB());
        }
        if (positions * 4 / pages > static_cast<int>(quarters.size())) quarters.push_back(RssMiB());
    }
    const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;
    const std::size_t kept = model->PreviewsKept();
    most = std::max(most, RssMiB());
    QTest::qWait(3000);
    std::printf("scroll.rows: %zu\n", rows);
    std::printf("scroll.rows_per_page: %d\n", page);
    std::printf("scroll.pages: %d\n", positions);
    std::printf("scroll.seconds: %.1f\n", seconds);
    std::printf("scroll.previews_fetched: %zu\n", model->PreviewsReceived() - receivedBefore);
    std::printf("scroll.previews_kept: %zu (most %zu)\n", kept,
                vantrel::app::ChecklistModel::kPreviewCacheSize);
    std::printf("scroll.rss_before_mib: %.1f\n", before);
    std::printf("scroll.rss_most_mib: %.1f\n", most);
    for (std::size_t k = 0; k < quarters.size(); ++k)
        std::printf("scroll.rss_after_%zu_of_4_mib: %.1f\n", k + 1, quarters[k]);
    std::printf("scroll.rss_after_mib: %.1f\n", RssMiB());
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::size_t scrollRows = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100000;
    const std::string pictures = scrollRows > 0 ? StartPictureServer() : std::string();
    vantrel::app::LimitHeapArenas();  // as the program does at start
    QApplication app(argc, argv);
    const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    if (records > 0) {
        Rebuilds(records, repeats, false);
        Rebuilds(records, repeats, true);
        Sorts(records, repeats);
    }
    if (scrollRows > 0) ScrollMemory(scrollRows, pictures);
    return 0;
}
