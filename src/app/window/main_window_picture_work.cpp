// The main window's picture work: the picture list, the checklist, the capture, the crawl and the
// download, built when the window is, and the click handlers of the left panel that drive them.

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QWebEngineProfile>

#include "app/base/language.h"
#include "app/browser/browser_session.h"
#include "app/browser/start_page.h"
#include "app/core/saved_list.h"
#include "app/options/name_template_box.h"
#include "app/window/checklist_model.h"
#include "app/window/checklist_view.h"
#include "app/window/core_texts.h"
#include "app/window/count_label.h"
#include "app/window/main_window.h"
#include "app/window/window_adapters.h"
#include "download/download_worker.h"
#include "download/history.h"
#include "download/local_path.h"
#include "download/temporary_files.h"
#include "picking/checklist.h"
#include "picking/crawl.h"
#include "pictures/picture_list.h"

namespace vantrel::app {

download::RequestIdentity MainWindow::PictureRequestIdentity() const {
    return identity_ ? identity_() : download::RequestIdentity{};
}

void MainWindow::BuildPictureWork(const MainWindowOptions& options) {
    showMessage_ = options.showMessage;
    openFolder_ = options.openFolder;
    // Decided once: a run never changes where its pictures go.
    savedListPath_ = options.savedListFile.empty() ? DefaultSavedListPath() : options.savedListFile;
    downloadRoot_ = options.downloadRoot.empty()
                        ? download::ChooseDownloadRoot(download::SystemRootInputs())
                        : options.downloadRoot;
    download::RemoveStaleTemporaries(downloadRoot_, profile_.path().string());
    RemoveStaleSavedListTemporaries(savedListPath_);
    LogOriginNotes();

    pictures_ = std::make_unique<pictures::PictureList>();
    builder_ = std::make_unique<picking::ChecklistBuilder>(*pictures_);
    count_ = std::make_unique<CountLabel>(controls_.标签7);
    checklist_ =
        std::make_unique<ChecklistAdapter>(ChecklistModelOf(controls_.超级列表框1), *count_);
    // Builds come from worker threads; only the GUI thread may touch the view. Builds that come
    // faster than it applies them wait together, and it applies only the newest.
    pendingBuild_ = std::make_unique<picking::PendingChecklistBuild>();
    refresher_ = std::make_unique<picking::ChecklistRefresher>(
        *builder_, [this](picking::ChecklistBuild build) {
            if (!pendingBuild_->Offer(std::move(build))) return;
            PostToGui([this] {
                if (!builder_ || !checklist_ || !pendingBuild_) return;
                if (auto newest = pendingBuild_->Take())
                    builder_->Apply(std::move(*newest), *checklist_);
            });
        });
    captureWindow_ = std::make_unique<CaptureAdapter>(*this);
    capture_ =
        std::make_unique<picking::RegionCapture>(*captureWindow_, *pictures_, kWindowCodePage);
    crawlWindow_ = std::make_unique<CrawlAdapter>(*this, *capture_);
    downloadWindow_ = std::make_unique<DownloadAdapter>(*this);
    download::RunSettings settings;
    settings.root = downloadRoot_;
    settings.timeLimitSeconds = options.downloadTimeLimitSeconds;
    history_ = std::make_shared<download::DownloadHistory>(download::DefaultHistoryPath());
    settings.history = history_;
    // Taken when a run starts, and by the probes; the options are safe from any thread.
    const std::string engineAgent =
        session_ != nullptr ? session_->UserAgent()
                            : QWebEngineProfile::defaultProfile()->httpUserAgent().toStdString();
    identity_ = [options = options_, engineAgent] {
        download::RequestIdentity identity;
        identity.refererFromPage = options->Get(BoolKey("来源网页作Referer"));
        if (options->Get(BoolKey("下载用浏览器标识"))) identity.userAgent = engineAgent;
        return identity;
    };
    downloads_ = std::make_unique<download::DownloadManager>(*pictures_, *downloadWindow_,
                                                             std::move(settings));

    BuildPictureFacts(options);

    pictures_->SetCountListener([this](pictures::PictureCounts counts) {
        if (QThread::currentThread() == thread()) {
            ShowCount(counts);
        } else {
            PostToGui([this, counts] { ShowCount(counts); });
        }
    });
    // A capture's appends and a run's marks come many at once: one queued call stands for all
    // that come before it runs.
    pictures_->SetChangeListener([this] {
        if (pendingChangeQueued_.exchange(true)) return;
        PostToGui([this] {
            pendingChangeQueued_.store(false);
            SchedulePendingSave();
        });
    });
}

void MainWindow::ConnectPanel() {
    const WindowControls& ui = controls_;
    connect(ui.按钮7, &QPushButton::clicked, this,
            [this] { InstallPicker(picking::PickMode::List); });
    connect(ui.按钮11, &QPushButton::clicked, this,
            [this] { InstallPicker(picking::PickMode::Content); });
    connect(ui.按钮8, &QPushButton::clicked, this, &MainWindow::CaptureClicked);
    connect(ui.按钮5, &QPushButton::clicked, this, &MainWindow::BuildPageList);
    connect(ui.按钮10, &QPushButton::clicked, this, &MainWindow::CrawlPages);
    connect(ui.按钮9, &QPushButton::clicked, this, &MainWindow::InvertPictureChecks);
    connect(ui.按钮12, &QPushButton::clicked, this, &MainWindow::DeleteCheckedPictures);
    connect(ui.按钮6, &QPushButton::clicked, this, &MainWindow::StartDownload);

    // The runs read the delay on their own threads: they get the text as it last changed.
    const auto publishDelay = [this](const QString& text) {
        const std::lock_guard<std::mutex> lock(publishedMutex_);
        publishedDelay_ = text.toStdString();
    };
    publishDelay(ui.编辑框9->text());
    connect(ui.编辑框9, &QLineEdit::textChanged, this, publishDelay);
}

picking::PickMode MainWindow::Mode() const {
    return capture_->Mode();
}

void MainWindow::InstallPicker(picking::PickMode mode) {
    if (IsClosing()) return;
    HandlerScope scope(*this);
    capture_->InstallPicker(mode);
}

void MainWindow::CaptureClicked() {
    if (IsClosing()) return;
    HandlerScope scope(*this);
    capture_->OnCaptureClicked();
    TakeEngineFacts(ActiveBrowser());
}

void MainWindow::BuildPageList() {
    if (IsClosing()) return;
    picking::BuildPageList(*crawlWindow_, kWindowCodePage);
}

void MainWindow::CrawlPages() {
    if (IsClosing()) return;
    HandlerScope scope(*this);
    QElapsedTimer clock;
    clock.start();
    picking::CrawlPages(*crawlWindow_);
    NoteJobEnded(clock.elapsed(), Texts::tr("翻页抓取完成：%1").arg(controls_.标签7->text()));
}

void MainWindow::InvertPictureChecks() {
    if (IsClosing()) return;
    picking::InvertPictureChecks(*checklist_);
}

void MainWindow::DeleteCheckedPictures() {
    if (IsClosing()) return;
    picking::DeleteCheckedPictures(*checklist_, *pictures_, *builder_);
}

void MainWindow::StartDownload() {
    if (IsClosing()) return;
    // A notice tells how long the downloads took since the first of them started.
    if (RunningDownloads() == 0) downloadClock_.start();
    // One snapshot of everything the run is to go by, taken at the click.
    download::RunSettings settings = downloads_->Settings();
    settings.root = RootForNextRun();
    settings.identity = identity_();
    settings.choices = RunChoicesOf(*options_);
    settings.parallelism = ParallelismOf(*options_);
    downloads_->StartDownload(std::move(settings));
}

std::string MainWindow::RootForNextRun() const {
    std::string chosen = options_->Get(FolderKey("保存到"));
    return chosen.empty() ? downloadRoot_ : chosen;
}

std::size_t MainWindow::RunningDownloads() const {
    return downloads_ ? downloads_->RunningCount() : 0;
}

void MainWindow::StartPictureViewRefresh() {
    if (refresher_) refresher_->Start();
}

std::string MainWindow::PublishedDelayText() const {
    const std::lock_guard<std::mutex> lock(publishedMutex_);
    return publishedDelay_;
}

std::string MainWindow::PublishedPageAddress() const {
    const std::lock_guard<std::mutex> lock(publishedMutex_);
    return publishedAddress_;
}

void MainWindow::PublishPageAddress() {
    std::string address = active_ ? PageAddress(*active_) : std::string();
    const std::lock_guard<std::mutex> lock(publishedMutex_);
    publishedAddress_ = std::move(address);
}

void MainWindow::ShowCount(pictures::PictureCounts counts) {
    count_->Post(counts);
    // Every change of the list comes by here.
    SchedulePendingSave();
    QueuePictureProbes();
}

}  // namespace vantrel::app
