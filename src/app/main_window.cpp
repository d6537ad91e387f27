#include "app/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <string>

#include "app/memory.h"
#include "app/short_title.h"
#include "app/window_adapters.h"
#include "download/download_worker.h"
#include "download/local_path.h"
#include "download/picture_list.h"
#include "picking/checklist.h"
#include "picking/crawl.h"

namespace vantrel::app {

MainWindow::MainWindow(MainWindowOptions options)
    : profile_(options.settingsFile.empty() ? Profile::DefaultPath() : options.settingsFile),
      controls_(BuildWindowControls(*this)) {
    ConnectShell();
    controls_.编辑框1->setText(QString::fromStdString(options.startAddress));
    BuildPictureWork(options);
    ConnectPanel();
    StartUp();
}

MainWindow::~MainWindow() {
    waits_.EndAll();
    // Runs post to this window and rebuild the checklist: they go first, cancelled and joined,
    // then the rebuilds, which post as well. Their queued calls die with this object unrun.
    downloads_.reset();
    pictures_->SetCountListener(nullptr);
    refresher_.reset();
    downloadWindow_.reset();
    crawlWindow_.reset();
    capture_.reset();
    captureWindow_.reset();
    checklist_.reset();
    builder_.reset();
    // The children outlive this object's members; none of their late signals may reach it.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

// The tool row, the tabs, the splitter, the timer and the two point boxes; the buttons of the
// left panel are wired with the picture work (ConnectPanel).
void MainWindow::ConnectShell() {
    const WindowControls& ui = controls_;
    ConnectBrowser(ui.网页框1);
    ConnectBrowser(ui.网页框0);

    connect(ui.时钟1, &QTimer::timeout, this, [] { TrimWorkingSet(); });
    ui.时钟1->start();

    connect(ui.按钮1, &QPushButton::clicked, this, &MainWindow::GoBack);
    connect(ui.按钮2, &QPushButton::clicked, this, &MainWindow::GoForward);
    connect(ui.按钮3, &QPushButton::clicked, this, &MainWindow::Refresh);
    connect(ui.按钮4, &QPushButton::clicked, this, &MainWindow::Go);
    connect(ui.选择夹1, &TabStrip::TabChangedByUser, this, &MainWindow::SwitchTab);
    connect(ui.选择夹1, &TabStrip::DoubleClicked, this, &MainWindow::CloseSelectedTab);
    connect(ui.分隔条1, &SplitterBar::Dragged, this, &MainWindow::OnSplitterDragged);
    connect(ui.分隔条1, &SplitterBar::DoubleClicked, this, &MainWindow::OnSplitterDoubleClicked);
    connect(ui.编辑框6, &QLineEdit::textChanged, this,
            [this](const QString& text) { PersistBox("编辑框6", text); });
    connect(ui.编辑框7, &QLineEdit::textChanged, this,
            [this](const QString& text) { PersistBox("编辑框7", text); });
}

void MainWindow::StartUp() {
    browsers_ = {controls_.网页框1};
    active_ = controls_.网页框1;
    PublishPageAddress();
    // The look comes from the application style (Fusion), set before the window is made.
    Go();
    RestoreSettings();
}

// ---- Settings ----

void MainWindow::RestoreSettings() {
    PlaceSplitter(
        SplitPositionFromSetting(profile_.Read(kSettingsSection, "分隔"), geometry_.splitter.w));
    SetTextRaisingChange(controls_.编辑框6,
                         QString::fromStdString(profile_.Read(kSettingsSection, "编辑框6")));
    SetTextRaisingChange(controls_.编辑框7,
                         QString::fromStdString(profile_.Read(kSettingsSection, "编辑框7")));
}

void MainWindow::SetTextRaisingChange(QLineEdit* box, const QString& text) {
    if (box->text() == text) {
        emit box->textChanged(text);
    } else {
        box->setText(text);
    }
}

void MainWindow::PersistBox(const char* key, const QString& text) {
    // A failed write is not reported: the box still holds the value for this run.
    profile_.Write(kSettingsSection, key, text.toStdString());
}

// ---- Messages, folders and closing ----

bool MainWindow::ShowInfoMessage(const QString& title, const QString& text) {
    if (IsClosing()) return false;
    if (showMessage_) {
        showMessage_(title, text);
        return !IsClosing();
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box.setWindowModality(Qt::ApplicationModal);
    messageBoxes_.push_back(&box);
    box.exec();
    messageBoxes_.erase(std::find(messageBoxes_.begin(), messageBoxes_.end(), &box));
    return !IsClosing();
}

void MainWindow::PostToGui(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void MainWindow::OpenFolder(const QString& folder) {
    if (openFolder_) {
        openFolder_(folder);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Whatever waits now returns and finds the window closing; runs stop at once.
    waits_.EndAll();
    downloads_->CancelAll();
    for (QMessageBox* box : messageBoxes_) box->done(QMessageBox::Ok);
    QWidget::closeEvent(event);
}

// ---- Layout ----
namespace {

constexpr const char* kShownProperty = "vantrelShown";
constexpr const char* kNoRoomProperty = "vantrelNoRoom";

// A control without room (width or height 0 or less) is hidden, and comes back as it was once a
// layout gives it room again. Visibility is not touched otherwise, so a control shown or hidden
// directly stays that way across layouts.
void Place(QWidget* control, const Rect& r) {
    control->setGeometry(r.x, r.y, std::max(r.w, 0), std::max(r.h, 0));
    const bool room = r.w > 0 && r.h > 0;
    const bool hadNoRoom = control->property(kNoRoomProperty).toBool();
    if (!room && !hadNoRoom) {
        control->setProperty(kShownProperty, !control->isHidden());
        control->setProperty(kNoRoomProperty, true);
        control->hide();
    } else if (room && hadNoRoom) {
        control->setProperty(kNoRoomProperty, false);
        control->setVisible(control->property(kShownProperty).toBool());
    }
}

}  // namespace

void MainWindow::SetShown(QWidget* control, bool shown) {
    if (control->property(kNoRoomProperty).toBool()) {
        control->setProperty(kShownProperty, shown);
    } else {
        control->setVisible(shown);
    }
}

void MainWindow::ApplyLayout() {
    const QSize outer = frameGeometry().size();
    geometry_.windowWidth = outer.width();
    geometry_.windowHeight = outer.height();
    geometry_.statusBarHeight = controls_.状态条1->height();
    app::ApplyLayout(geometry_);
    ApplyGeometry();
}

void MainWindow::PlaceSplitter(int p) {
    const QSize outer = frameGeometry().size();
    geometry_.windowWidth = outer.width();
    geometry_.windowHeight = outer.height();
    app::PlaceSplitter(geometry_, p);
    ApplyGeometry();
}

void MainWindow::ApplyGeometry() {
    const WindowControls& ui = controls_;
    Place(ui.选择夹1, geometry_.tabStrip);
    Place(ui.外形框1, geometry_.panel);
    Place(ui.分隔条1, geometry_.splitter);
    Place(ui.外形框2, geometry_.browserArea);
    Place(ui.编辑框1, geometry_.addressBar);
    Place(ui.按钮4, geometry_.goButton);
    if (active_) Place(active_, geometry_.activeBrowser);
    Place(ui.网页框2, geometry_.contentBrowser);
}

void MainWindow::OnSplitterDragged(int /*oldLeft*/, int newLeft) {
    const int stored = DragSplitter(geometry_, newLeft);
    profile_.Write(kSettingsSection, "分隔", std::to_string(stored));
    ApplyGeometry();
}

void MainWindow::OnSplitterDoubleClicked() {
    DoubleClickSplitter(geometry_);
    ApplyGeometry();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A status bar sits on the bottom edge of the client area, whatever its design place.
    controls_.状态条1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
    ApplyLayout();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (frameAdjusted_) return;
    frameAdjusted_ = true;
    // The design size is the outer size; once the window manager has framed the window, give
    // the frame its share.
    QTimer::singleShot(0, this, [this] {
        const QSize frame = frameGeometry().size() - size();
        if (frame.width() > 0 || frame.height() > 0) {
            resize(DesignGeometry().windowWidth - frame.width(),
                   DesignGeometry().windowHeight - frame.height());
        }
    });
}

// ---- Tabs and navigation ----
namespace {

const QString kBrowsingCaption = QStringLiteral("Vantrel图片下载工具- ");

}  // namespace

void MainWindow::ConnectBrowser(WebView* view) {
    connect(view, &WebView::NewWindowRequested, this, &MainWindow::OpenTabForNewWindow,
            Qt::DirectConnection);
    connect(view, &WebView::StatusTextChanged, this, &MainWindow::OnStatusTextChange);
    connect(view, &WebView::TitleChanged, this, &MainWindow::OnTitleChange);
    connect(view, &QWebEngineView::urlChanged, this, [this, view] {
        if (view == active_) PublishPageAddress();
    });
}

int MainWindow::TabOf(const WebView* view) const {
    const auto it = std::find(browsers_.begin(), browsers_.end(), view);
    return it == browsers_.end() ? -1 : static_cast<int>(it - browsers_.begin());
}

void MainWindow::GoBack() {
    if (active_) active_->GoBack();
}

void MainWindow::GoForward() {
    if (active_) active_->GoForward();
}

void MainWindow::Refresh() {
    if (active_) active_->Refresh();
}

void MainWindow::Go() {
    if (active_) active_->Navigate(controls_.编辑框1->text().toStdString());
}

void MainWindow::SwitchTab(int index) {
    if (index < 0 || index >= static_cast<int>(browsers_.size())) return;
    WebView* next = browsers_[static_cast<std::size_t>(index)];
    SetShown(next, true);
    if (active_ && active_ != next) SetShown(active_, false);
    active_ = next;
    PublishPageAddress();
    controls_.编辑框1->setText(QString::fromStdString(active_->CurrentAddress()));
}

void MainWindow::CloseSelectedTab() {
    TabStrip* tabs = controls_.选择夹1;
    if (tabs->count() > 1) {
        const int i = tabs->SelectedIndex();
        if (i >= 0 && i < static_cast<int>(browsers_.size())) {
            WebView* closing = browsers_[static_cast<std::size_t>(i)];
            browsers_.erase(browsers_.begin() + i);
            if (active_ == closing) active_ = nullptr;
            closing->DisposeLater();
            tabs->RemoveTab(i);
        }
    }
    const int selected = tabs->SelectedIndex();
    if (selected >= 0 && selected < static_cast<int>(browsers_.size())) {
        active_ = browsers_[static_cast<std::size_t>(selected)];
        SetShown(active_, true);
    }
    PublishPageAddress();
    ApplyLayout();
}

void MainWindow::OpenTabForNewWindow(WebView* /*source*/, NewWindowSlot* slot) {
    TabStrip* tabs = controls_.选择夹1;
    tabs->AddTab(QStringLiteral("正在打开.."));
    auto* view = new WebView(controls_.外形框2);
    view->setGeometry(controls_.网页框0->geometry());
    SetShown(view, false);
    ConnectBrowser(view);
    tabs->SetSelectedIndex(tabs->count() - 1);
    if (active_) SetShown(active_, false);
    browsers_.push_back(view);
    active_ = view;
    SetShown(active_, true);
    PublishPageAddress();
    if (slot) view->HandOverInto(*slot);
    ApplyLayout();
    TrimWorkingSet();
}

void MainWindow::OnTitleChange(WebView* view, const QString& title) {
    controls_.编辑框1->setText(QString::fromStdString(view->CurrentAddress()));
    // The toolkit takes "[*]" in a window title for its mark of unsaved changes and leaves it
    // out of the caption; doubled, it shows as the page wrote it.
    QString caption = kBrowsingCaption + title;
    caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(caption);
    controls_.选择夹1->SetTabText(
        TabOf(view), QString::fromStdString(ShortTitle(title.toStdString(), text::CodePage::Utf8)));
}

void MainWindow::OnStatusTextChange(WebView* view, const QString& text) {
    if (TabOf(view) == controls_.选择夹1->SelectedIndex()) controls_.状态条1->SetPartText(1, text);
}

// ---- Pictures: capture, crawl, checklist, download ----

void MainWindow::BuildPictureWork(const MainWindowOptions& options) {
    showMessage_ = options.showMessage;
    openFolder_ = options.openFolder;
    // Decided once: a run never changes where its pictures go.
    downloadRoot_ = options.downloadRoot.empty()
                        ? download::ChooseDownloadRoot(download::SystemRootInputs())
                        : options.downloadRoot;

    pictures_ = std::make_unique<download::PictureList>();
    builder_ = std::make_unique<picking::ChecklistBuilder>(*pictures_);
    checklist_ = std::make_unique<ChecklistAdapter>(controls_.超级列表框1, controls_.标签7);
    // Builds come from worker threads; only the GUI thread may touch the view.
    refresher_ = std::make_unique<picking::ChecklistRefresher>(
        *builder_, [this](picking::ChecklistBuild build) {
            PostToGui([this, build = std::move(build)] {
                if (builder_ && checklist_) builder_->Apply(build, *checklist_);
            });
        });
    captureWindow_ = std::make_unique<CaptureAdapter>(*this);
    capture_ =
        std::make_unique<picking::RegionCapture>(*captureWindow_, *pictures_, kWindowCodePage);
    crawlWindow_ = std::make_unique<CrawlAdapter>(*this, *capture_);
    downloadWindow_ = std::make_unique<DownloadAdapter>(*this);
    download::DownloadSettings settings;
    settings.root = downloadRoot_;
    settings.timeLimitSeconds = options.downloadTimeLimitSeconds;
    downloads_ = std::make_unique<download::DownloadManager>(*pictures_, *downloadWindow_,
                                                             std::move(settings));

    pictures_->SetCountListener([this](const std::string& text) {
        if (QThread::currentThread() == thread()) {
            ShowCount(text);
        } else {
            PostToGui([this, text] { ShowCount(text); });
        }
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
}

void MainWindow::BuildPageList() {
    if (IsClosing()) return;
    picking::BuildPageList(*crawlWindow_, kWindowCodePage);
}

void MainWindow::CrawlPages() {
    if (IsClosing()) return;
    HandlerScope scope(*this);
    picking::CrawlPages(*crawlWindow_);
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
    downloads_->StartDownload();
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
    std::string address = active_ ? active_->CurrentAddress() : std::string();
    const std::lock_guard<std::mutex> lock(publishedMutex_);
    publishedAddress_ = std::move(address);
}

void MainWindow::ShowCount(const std::string& text) {
    controls_.标签7->setText(QString::fromStdString(text));
}

}  // namespace vantrel::app
