// Captures of big list pages in the real window, offscreen, over the loopback server.
//
// For every size (linked thumbnails on one generated page) the page is opened in a fresh window,
// given a few seconds, and captured several times by a stored point that lies on the list
// itself: the time from the click on "(&3)保存选择区域" to the count label (and the processor time
// the window and the engine spent meanwhile, which a busy machine does not inflate), and the time
// until the checklist shows the rows.
// Then one page of 50,000 thumbnails is captured 30 times in a row and the window's resident
// memory, its heap in use, and the resident memory of the engine's processes are written after
// each capture.
//
//   vantrel_bench_big_capture [--sizes 10000,50000,100000] [--repeats 5] [--settle 3000]
//                             [--memory-captures 30] [--memory-size 50000] [--real 1]
//
// --real 1 turns on "取真实图片地址" (what "适合大多数网站" sets), under which every picture's
// real address and every element's background are looked at.
//
// Run it with scripts/env.sh sourced and QT_QPA_PLATFORM=offscreen.

#include <dirent.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/program/application.h"
#include "app/window/checklist_view.h"
#include "app/window/main_window.h"
#include "pictures/picture_list.h"
#include "support/test_server.h"

namespace {

using vantrel::app::MainWindow;

// A page of 100,000 thumbnails fetches thousands of them while it loads; on a busy machine that
// takes minutes.
constexpr int kEngineTimeoutMs = 300000;
// On the list's own padding, beside its first thumbnail.
constexpr const char* kPoint = "4,4,0,0";

std::string ListPage(int thumbnails) {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>big</title></head>"
        "<body style=\"margin:0\"><div id=\"list\" style=\"padding:10px\">";
    page.reserve(page.size() + static_cast<std::size_t>(thumbnails) * 110);
    for (int i = 1; i <= thumbnails; ++i) {
        const std::string n = std::to_string(i);
        page += "<a href=\"/p/" + n + ".html\"><img src=\"/t/" + n +
                ".jpg\" loading=\"lazy\" width=\"24\" height=\"24\"></a>\n";
    }
    page += "</div></body></html>";
    return page;
}

// Resident memory in MiB of a process, from /proc.
double RssMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// What the window's heap holds in live allocations, in MiB: unlike the resident size, it does not
// count memory that the allocator keeps after it was freed.
double HeapInUseMiB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    double cpuMs = 0;  // user + system time so far
};

std::vector<ProcessInfo> Processes() {
    std::vector<ProcessInfo> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    const double tickMs = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string all;
        std::getline(stat, all);
        const std::size_t close = all.rfind(')');
        if (close == std::string::npos || close + 2 > all.size()) continue;
        // Fields from the state on: state ppid pgrp session tty tpgid flags minflt cminflt majflt
        // cmajflt utime stime.
        std::istringstream rest(all.substr(close + 2));
        ProcessInfo info;
        info.pid = pid;
        std::string field;
        rest >> field >> info.parent;
        for (int i = 0; i < 9; ++i) rest >> field;
        unsigned long long user = 0;
        unsigned long long system = 0;
        rest >> user >> system;
        info.cpuMs = static_cast<double>(user + system) * tickMs;
        out.push_back(info);
    }
    closedir(proc);
    return out;
}

// This process and the engine's processes below it (zygote, renderers, utilities).
std::vector<ProcessInfo> Family() {
    const std::vector<ProcessInfo> all = Processes();
    std::vector<ProcessInfo> family;
    for (const ProcessInfo& p : all) {
        if (p.pid == getpid()) family.push_back(p);
    }
    for (std::size_t i = 0; i < family.size(); ++i) {
        for (const ProcessInfo& p : all) {
            if (p.parent == family[i].pid) family.push_back(p);
        }
    }
    return family;
}

double DescendantsRssMiB() {
    double sum = 0;
    for (const ProcessInfo& p : Family()) {
        if (p.pid != getpid()) sum += RssMiB(p.pid);
    }
    return sum;
}

// Processor time of the window and the engine together: unlike the time on the clock, it does
// not grow when other programs keep the machine busy.
double FamilyCpuMs() {
    double sum = 0;
    for (const ProcessInfo& p : Family()) sum += p.cpuMs;
    return sum;
}

struct Window {
    std::unique_ptr<MainWindow> window;
    std::filesystem::path dir;
};

bool gRealPictures = false;

Window OpenWindow() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Window w;
    w.dir = pattern;
    vantrel::app::MainWindowOptions options;
    options.settingsFile = w.dir / "img.ini";
    options.downloadRoot = (w.dir / "root").string();
    options.showMessage = [](const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    };
    options.openFolder = [](const QString&) {};
    w.window = std::make_unique<MainWindow>(options);
    w.window->resize(1280, 900);
    w.window->show();
    if (!QTest::qWaitForWindowExposed(w.window.get())) std::abort();
    w.window->Controls().编辑框6->setText(QString::fromLatin1(kPoint));
    w.window->Controls().选择框3->setChecked(false);
    w.window->OptionStore().Set(vantrel::app::BoolKey("取真实图片地址"), gRealPictures);
    return w;
}

void CloseWindow(Window& w) {
    w.window->close();
    QTest::qWait(200);
    w.window.reset();
    QTest::qWait(500);
    std::error_code ec;
    std::filesystem::remove_all(w.dir, ec);
}

bool Load(MainWindow& w, const std::string& url) {
    vantrel::app::WebView* view = w.ActiveBrowser();
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    view->load(QUrl(QString::fromStdString(url)));
    return finished.wait(kEngineTimeoutMs) && finished.first().first().toBool();
}

struct Timing {
    qint64 labelMs = 0;      // click to the count label
    double cpuMs = 0;        // processor time of window and engine until then
    qint64 checklistMs = 0;  // click to the checklist showing every row
    std::size_t pictures = 0;
};

Timing Capture(MainWindow& w) {
    Timing t;
    QAbstractItemModel* rows = w.Controls().超级列表框1->model();
    QLabel* label = w.Controls().标签7;
    label->clear();
    const double cpuBefore = FamilyCpuMs();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w.Controls().按钮8, Qt::LeftButton);
    // The capture runs inside the click; the label is written before it returns.
    const std::string want = vantrel::pictures::PictureCountText(w.Pictures().Counts());
    if (!QTest::qWaitFor([&] { return label->text().toStdString() == want; }, kEngineTimeoutMs)) {
        std::fprintf(stderr, "the count label never showed %s\n", want.c_str());
    }
    t.labelMs = clock.elapsed();
    t.cpuMs = FamilyCpuMs() - cpuBefore;
    t.pictures = w.Pictures().Size();
    if (!QTest::qWaitFor([&] { return static_cast<std::size_t>(rows->rowCount()) == t.pictures; },
                         kEngineTimeoutMs)) {
        std::fprintf(stderr, "the checklist never showed %zu rows\n", t.pictures);
    }
    t.checklistMs = clock.elapsed();
    return t;
}

std::vector<int> ParseList(const QString& text) {
    std::vector<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        out.push_back(part.toInt());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vantrel::app::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    vantrel::app::ConfigureApplication();

    std::vector<int> sizes = {10000, 50000, 100000};
    int repeats = 5;
    int settleMs = 3000;
    int memoryCaptures = 30;
    int memorySize = 50000;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sizes")) sizes = ParseList(args[i + 1]);
        if (args[i] == QLatin1String("--repeats")) repeats = args[i + 1].toInt();
        if (args[i] == QLatin1String("--settle")) settleMs = args[i + 1].toInt();
        if (args[i] == QLatin1String("--memory-captures")) memoryCaptures = args[i + 1].toInt();
        if (args[i] == QLatin1String("--memory-size")) memorySize = args[i + 1].toInt();
        if (args[i] == QLatin1String("--real")) gRealPictures = args[i + 1].toInt() != 0;
    }

    vantrel::testing::TestServer server;
    for (int size : sizes) server.Serve("/list_" + std::to_string(size) + ".html", ListPage(size));
    if (memoryCaptures > 0) {
        server.Serve("/list_" + std::to_string(memorySize) + ".html", ListPage(memorySize));
    }

    std::printf("%-10s %-8s %10s %10s %12s %9s\n", "thumbs", "capture", "label_ms", "cpu_ms",
                "checklist_ms", "pictures");
    for (int size : sizes) {
        Window w = OpenWindow();
        if (!Load(*w.window, server.Url("/list_" + std::to_string(size) + ".html"))) {
            std::fprintf(stderr, "the page of %d thumbnails did not load\n", size);
            return 1;
        }
        // The engine goes on laying out a big page for a while after it reports the load; a user
        // looks at the page before marking it.
        QTest::qWait(settleMs);
        for (int r = 1; r <= repeats; ++r) {
            const Timing t = Capture(*w.window);
            std::printf("%-10d %-8d %10lld %10.0f %12lld %9zu\n", size, r,
                        static_cast<long long>(t.labelMs), t.cpuMs,
                        static_cast<long long>(t.checklistMs), t.pictures);
            std::fflush(stdout);
        }
        CloseWindow(w);
    }

    if (memoryCaptures > 0) {
        Window w = OpenWindow();
        if (!Load(*w.window, server.Url("/list_" + std::to_string(memorySize) + ".html"))) {
            std::fprintf(stderr, "the memory page did not load\n");
            return 1;
        }
        QTest::qWait(settleMs);
        std::printf("\nmemory over %d captures of %d thumbnails (MiB)\n", memoryCaptures,
                    memorySize);
        std::printf("%-8s %10s %10s %12s %10s %10s\n", "capture", "window", "heap_used",
                    "engine_procs", "label_ms", "cpu_ms");
        std::printf("%-8d %10.1f %10.1f %12.1f %10s %10s\n", 0, RssMiB(getpid()), HeapInUseMiB(),
                    DescendantsRssMiB(), "-", "-");
        double first = 0;
        double last = 0;
        for (int c = 1; c <= memoryCaptures; ++c) {
            const Timing t = Capture(*w.window);
            QTest::qWait(1100);  // one turn of the window's trim timer
            const double rss = RssMiB(getpid());
            if (c == 1) first = rss;
            last = rss;
            std::printf("%-8d %10.1f %10.1f %12.1f %10lld %10.0f\n", c, rss, HeapInUseMiB(),
                        DescendantsRssMiB(), static_cast<long long>(t.labelMs), t.cpuMs);
            std::fflush(stdout);
        }
        std::printf("window growth from capture 1 to %d: %.1f%%\n", memoryCaptures,
                    first > 0 ? 100.0 * (last - first) / first : 0.0);
        CloseWindow(w);
    }
    return 0;
}
