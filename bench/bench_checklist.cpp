// The checklist on the GUI thread: how long one rebuild holds it at 10k, 100k and 1M records, and
// what the count label costs a large capture. Runs offscreen with its own QApplication.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>

#include "app/window/checklist_model.h"
#include "app/window/checklist_view.h"
#include "app/window/core_texts.h"
#include "app/window/count_label.h"
#include "app/window/window_adapters.h"
#include "picking/checklist.h"
#include "picking/extract.h"
#include "pictures/picture_list.h"

namespace {

using vantrel::picking::ChecklistBuild;
using vantrel::picking::ChecklistBuilder;
using vantrel::pictures::PictureList;

// The panel of the window as far as the checklist goes: the list view and the count label, shown.
struct Panel {
    QWidget window;
    vantrel::app::ChecklistView* list = nullptr;
    QLabel* label = nullptr;

    Panel() {
        list = vantrel::app::MakeChecklistView(&window);
        list->setGeometry(5, 32, 190, 189);
        label = new QLabel(&window);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(6, 226, 177, 18);
        window.resize(200, 250);
        window.show();
        QApplication::processEvents();
    }
};

void Fill(PictureList& list, std::size_t n) {
    char address[96];
    char caption[48];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(address, sizeof address,
                      "http://img.example.test/pictures/2024/%07zu_full.jpg", i);
        std::snprintf(caption, sizeof caption, "Picture %zu of the set", i);
        list.AppendPicture(address, caption);
    }
}

// One rebuild as the GUI thread sees it: the build was made on a worker beforehand; applying it
// replaces every row of a view that already shows as many.
void BM_ChecklistApply(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool show = state.range(1) != 0;
    PictureList list;
    Fill(list, n);
    ChecklistBuilder builder(list);
    Panel panel;
    vantrel::app::CountLabel label(panel.label);
    vantrel::app::ChecklistAdapter adapter(vantrel::app::ChecklistModelOf(panel.list), label);
    builder.Apply(builder.Build(), adapter);
    QApplication::processEvents();

    for (auto _ : state) {
        state.PauseTiming();
        auto build = std::make_unique<ChecklistBuild>(builder.Build());
        state.ResumeTiming();

        if (!builder.Apply(std::move(*build), adapter)) state.SkipWithError("build dropped");
        if (show) {
            // The view lays its rows out and paints on the next turn of the event loop.
            QApplication::processEvents();
            panel.list->viewport()->repaint();
        }

        state.PauseTiming();
        build.reset();
        state.ResumeTiming();
    }
    if (adapter.RowCount() != n) state.SkipWithError("rows lost");
    state.counters["rows"] = static_cast<double>(n);
}

BENCHMARK(BM_ChecklistApply)
    ->ArgNames({"records", "shown"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// 删除 with one row ticked: the records go and the view is rebuilt on the GUI thread at once, a
// snapshot of the whole list included.
void BM_DeleteCheckedPictures(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    PictureList list;
    Fill(list, n);
    ChecklistBuilder builder(list);
    Panel panel;
    vantrel::app::CountLabel label(panel.label);
    vantrel::app::ChecklistAdapter adapter(vantrel::app::ChecklistModelOf(panel.list), label);
    vantrel::picking::RefreshPictureViewNow(builder, adapter);

    for (auto _ : state) {
        state.PauseTiming();
        const std::string address = adapter.RowAddress(0);
        adapter.SetRowChecked(0, true);
        state.ResumeTiming();

        if (vantrel::picking::DeleteCheckedPictures(adapter, list, builder) != 1)
            state.SkipWithError("nothing deleted");

        state.PauseTiming();
        list.AppendPicture(address, "again");
        state.ResumeTiming();
    }
}

BENCHMARK(BM_DeleteCheckedPictures)
    ->ArgName("records")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

std::string Thumbnails(std::size_t n) {
    std::string html = "<div><ul>";
    char item[256];
    for (std::size_t i = 0; i < n; ++i) {
        const int len = std::snprintf(
            item, sizeof item,
            "<li><a href=\"/gallery/page_%06zu.html\"><img "
            "src=\"http://img.example.test/thumbs/%06zu_s.jpg\" title=\"Picture %zu\">"
            "</a></li>",
            i, i, i);
        html.append(item, static_cast<std::size_t>(len));
    }
    return html + "</ul></div>";
}

// A capture of 50,000 thumbnails with the count label: 0 no label at all, 1 the label written
// after every address taken, 2 as the window keeps it (the last text written once the event loop
// runs again), 3 the scanner's count notice alone, with a listener that does nothing.
void BM_ScanWithCountLabel(benchmark::State& state) {
    const std::string html = Thumbnails(50000);
    Panel panel;
    vantrel::app::CountLabel label(panel.label);
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<PictureList>();
        if (mode == 1) {
            list->SetCountListener([&panel](vantrel::pictures::PictureCounts counts) {
                if (QThread::currentThread() == panel.label->thread())
                    panel.label->setText(vantrel::app::PictureCountLabel(counts));
            });
        } else if (mode == 2) {
            list->SetCountListener([&panel, &label](vantrel::pictures::PictureCounts counts) {
                if (QThread::currentThread() == panel.label->thread()) label.Post(counts);
            });
        } else if (mode == 3) {
            list->SetCountListener(
                [](vantrel::pictures::PictureCounts counts) { benchmark::DoNotOptimize(counts); });
        }
        state.ResumeTiming();

        vantrel::picking::ExtractFromHtml(html, false, *list, vantrel::text::CodePage::Utf8);
        QApplication::processEvents();

        state.PauseTiming();
        const bool labelRight =
            mode == 0 || mode == 3 ||
            panel.label->text() == QStringLiteral("共50000张图片 50000张待下载");
        if (list->Size() != 50000 || !labelRight) state.SkipWithError("pictures lost");
        list.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ScanWithCountLabel)
    ->ArgName("label")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
