// What is known of the pictures before their download: the probes that learn each picture's
// kind and size after a capture, the checklist's columns and previews that show them (option
// "显示图片信息") and the size limits (最小宽度, 最小高度, 最小字节, and the button
// "按尺寸筛选"). With the option off and every limit 0 nothing here runs: no probe is sent and
// the checklist is the plain one.

#include <QHeaderView>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "app/base/language.h"
#include "app/options/options_page.h"
#include "app/window/checklist_model.h"
#include "app/window/checklist_view.h"
#include "app/window/main_window.h"
#include "app/window/preview_loader.h"
#include "download/picture_request.h"
#include "download/probe_runner.h"
#include "http/resolve.h"
#include "pictures/picture_list.h"

namespace vantrel::app {

namespace {

constexpr int kDropRefreshMs = 100;

// The address a probe or a preview asks for: the record's own page first, as the capture found
// it, else the page shown.
std::string ResolvedAddress(const pictures::PictureRecord& record, const std::string& shown) {
    return http::ResolvePictureAddress(record.address, record.page.empty() ? shown : record.page);
}

}  // namespace

void MainWindow::BuildPictureFacts(const MainWindowOptions& options) {
    timeLimitSeconds_ = options.downloadTimeLimitSeconds;
    probes_ = std::make_unique<download::ProbeRunner>(
        [this](const download::ProbeJob& job, const download::ProbeResult& result) {
            PostToGui([this, address = job.address, facts = result.facts] {
                TakePictureFacts(address, facts);
            });
        });
    previews_ =
        std::make_unique<PreviewLoader>([this](const std::string& address, const QImage& preview) {
            PostToGui([this, address, preview] {
                if (ChecklistModel* model = ChecklistModelOf(controls_.超级列表框1))
                    model->SetPreview(address, QPixmap::fromImage(preview));
            });
        });
    if (ChecklistModel* model = ChecklistModelOf(controls_.超级列表框1)) {
        model->SetPreviewRequest([this](const std::string& address) { RequestPreview(address); });
    }
    ApplyPictureFactsOptions();
}

void MainWindow::StopPictureFacts() {
    // Joined here, before anything they post to goes.
    probes_.reset();
    previews_.reset();
}

std::size_t MainWindow::OutstandingProbes() const {
    return probes_ ? probes_->Outstanding() : 0;
}

bool MainWindow::FactsWanted() const {
    return options_->Get(BoolKey("显示图片信息")) || Limits().Any();
}

pictures::SizeLimits MainWindow::Limits() const {
    pictures::SizeLimits limits;
    limits.minWidth = static_cast<std::uint32_t>(options_->Get(IntKey("最小宽度")));
    limits.minHeight = static_cast<std::uint32_t>(options_->Get(IntKey("最小高度")));
    limits.minBytes = options_->Get(IntKey("最小字节"));
    return limits;
}

void MainWindow::ApplyPictureFactsOptions() {
    ChecklistView* view = controls_.超级列表框1;
    ChecklistModel* model = ChecklistModelOf(view);
    if (model == nullptr) return;
    const bool shown = options_->Get(BoolKey("显示图片信息"));
    if (shown != model->ShowsFacts()) {
        model->SetShowFacts(shown);
        if (shown) {
            // No sort until a header is clicked: the rows stay in list order.
            view->header()->setSortIndicator(-1, Qt::AscendingOrder);
            view->setSortingEnabled(true);
            view->setIconSize(
                QSize(ChecklistModel::kPreviewShownSide, ChecklistModel::kPreviewShownSide));
            view->setColumnWidth(ChecklistModel::kSizeColumn, 80);
            view->setColumnWidth(ChecklistModel::kBytesColumn, 60);
            view->setColumnWidth(ChecklistModel::kTypeColumn, 50);
            view->setColumnWidth(ChecklistModel::kPreviewColumn,
                                 ChecklistModel::kPreviewShownSide + 8);
        } else {
            view->setSortingEnabled(false);
            view->setIconSize(QSize());
        }
    }
    probeScanSize_ = SIZE_MAX;  // looked through afresh under the new options
    QueuePictureProbes();
}

void MainWindow::QueuePictureProbes() {
    if (!probes_ || IsClosing() || !FactsWanted()) return;
    const std::size_t size = pictures_->Size();
    if (size == probeScanSize_) return;
    probeScanSize_ = size;
    download::Parallelism limits;
    limits.total = static_cast<int>(options_->Get(IntKey("同时下载数")));
    limits.perHost = static_cast<int>(options_->Get(IntKey("每个网站最多")));
    probes_->SetLimits(limits);
    probes_->SetTimeLimit(timeLimitSeconds_);

    ChecklistModel* model = ChecklistModelOf(controls_.超级列表框1);
    const download::RequestIdentity identity =
        identity_ ? identity_() : download::RequestIdentity{};
    const std::string shown = PublishedPageAddress();
    std::vector<download::ProbeJob> jobs;
    for (const pictures::PictureRecord& record : pictures_->Snapshot()) {
        if (record.downloaded) continue;
        if (record.facts.settled) {
            // Known from before (a restored list, already held to the limits): shown at once.
            if (model && !model->Facts(record.address))
                model->SetFacts(record.address, record.facts);
            continue;
        }
        if (!probeAsked_.insert(record.address).second) continue;
        jobs.push_back({record.address, ResolvedAddress(record, shown),
                        download::PictureRequestHeaders(record, identity)});
    }
    probes_->Add(std::move(jobs));
}

void MainWindow::TakePictureFacts(const std::string& address, const pictures::PictureFacts& facts) {
    if (IsClosing()) return;
    if (!facts.settled) {
        // No answer: asked again at the next change of the list.
        probeAsked_.erase(address);
        probeScanSize_ = SIZE_MAX;
        return;
    }
    const std::optional<pictures::PictureRecord> record = pictures_->RecordOf(address);
    if (!record) return;  // removed meanwhile
    // What the browser told at the capture stands where the probe could not tell it.
    pictures::PictureFacts merged = facts;
    if (merged.notPicture == pictures::NotPicture::None && !merged.HasDimensions() &&
        record->facts.HasDimensions()) {
        merged.width = record->facts.width;
        merged.height = record->facts.height;
    }
    if (merged.bytes < 0) merged.bytes = record->facts.bytes;
    pictures_->SetFacts(address, merged);
    if (ChecklistModel* model = ChecklistModelOf(controls_.超级列表框1))
        model->SetFacts(address, merged);
    if (BelowLimits(merged, Limits()) && pictures_->RemoveAddresses({address}) > 0) {
        ++droppedBySize_;
        ShowDroppedBySize();
    } else {
        SchedulePendingSave();
    }
}

void MainWindow::TakeEngineFacts(WebView* view) {
    if (view == nullptr || IsClosing() || !FactsWanted()) return;
    // The browser has the pictures it showed: their own size (not the size of their box on the
    // page) and, where the site allows it to be read, their size in bytes.
    static const QString kScript = QStringLiteral(
        "(function(){var r=[],im=document.images;"
        "for(var i=0;i<im.length&&i<100000;i++){var e=im[i];"
        "if(!e.complete||!(e.naturalWidth>0))continue;"
        "var t=performance.getEntriesByName(e.currentSrc||e.src),b=-1;"
        "if(t.length&&t[0].encodedBodySize>0)b=t[0].encodedBodySize;"
        "r.push([e.src,e.naturalWidth,e.naturalHeight,b]);}return r;})()");
    const QVariantList shown = view->Evaluate(kScript).toList();
    if (IsClosing()) return;
    ChecklistModel* model = ChecklistModelOf(controls_.超级列表框1);
    const pictures::SizeLimits limits = Limits();
    std::vector<std::string> below;
    for (const QVariant& entry : shown) {
        const QVariantList fields = entry.toList();
        if (fields.size() != 4) continue;
        const std::string address = fields[0].toString().toStdString();
        std::optional<pictures::PictureRecord> record = pictures_->RecordOf(address);
        if (!record || record->downloaded || record->facts.settled) continue;
        pictures::PictureFacts facts = record->facts;
        facts.width = static_cast<std::uint32_t>(std::max(0, fields[1].toInt()));
        facts.height = static_cast<std::uint32_t>(std::max(0, fields[2].toInt()));
        if (fields[3].toLongLong() > 0) facts.bytes = fields[3].toLongLong();
        pictures_->SetFacts(address, facts);
        if (model) model->SetFacts(address, facts);
        if (BelowLimits(facts, limits)) below.push_back(address);
    }
    if (!below.empty()) {
        droppedBySize_ += pictures_->RemoveAddresses(below);
        ShowDroppedBySize();
    }
}

void MainWindow::RequestPreview(const std::string& address) {
    if (!previews_) return;
    // The record's page and request lines, as its download would send them.
    const std::optional<pictures::PictureRecord> record = pictures_->RecordOf(address);
    if (!record) return;
    const download::RequestIdentity identity =
        identity_ ? identity_() : download::RequestIdentity{};
    const std::vector<std::string> dropped =
        previews_->Request(address, ResolvedAddress(*record, PublishedPageAddress()),
                           download::PictureRequestHeaders(*record, identity), timeLimitSeconds_);
    if (ChecklistModel* model = ChecklistModelOf(controls_.超级列表框1)) {
        for (const std::string& gone : dropped) model->ForgetPreviewRequest(gone);
    }
}

void MainWindow::ShowDroppedBySize() {
    Status()->SetPartText(1, Texts::tr("已按尺寸筛掉 %1 张图片").arg(droppedBySize_));
    // Probes answer one by one: the list is shown again once for all that came meanwhile.
    if (dropRefreshQueued_) return;
    dropRefreshQueued_ = true;
    QTimer::singleShot(kDropRefreshMs, this, [this] {
        dropRefreshQueued_ = false;
        if (IsClosing()) return;
        pictures_->UpdatePictureCount();
        StartPictureViewRefresh();
    });
}

std::size_t MainWindow::FilterBySize() {
    const pictures::SizeLimits limits = Limits();
    std::vector<std::string> below;
    if (limits.Any()) {
        for (const pictures::PictureRecord& record : pictures_->Snapshot()) {
            if (!record.downloaded && BelowLimits(record.facts, limits))
                below.push_back(record.address);
        }
    }
    const std::size_t removed = below.empty() ? 0 : pictures_->RemoveAddresses(below);
    droppedBySize_ += removed;
    ShowDroppedBySize();
    return removed;
}

void MainWindow::AddSizeFilterButton(QWidget* content) {
    QPushButton* filter = AddOptionsPageButton(
        content, QStringLiteral("按尺寸筛选"), Texts::tr("按尺寸筛选"),
        Texts::tr("把已知尺寸或大小低于最小宽度、最小高度、最小字节的图片从列表中去掉"),
        PageButtonPlace::AfterTheRows);
    if (filter) connect(filter, &QPushButton::clicked, this, [this] { FilterBySize(); });
}

}  // namespace vantrel::app
