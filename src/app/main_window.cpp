/*
 * Builds a fixed-coordinate browser window with a tab strip of web views, a left tool panel and a
 * status bar, then wires the picture work around one shared picture list: a checklist builder and
 * refresher, region capture, crawling and a download manager, each reaching the window through an
 * adapter. Construction runs in a set order: controls first, since the picture work finds them by
 * objectName; then the picture work, the panel wiring, and start-up, which navigates and restores
 * settings. Worker threads reach widgets only through PostToGui, and read the delay text and the
 * page address as mutex-guarded copies. Layout recomputes a ShellGeometry and places each control
 * from it.
 */
#include "app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "app/memory.h"
#include "app/short_title.h"
#include "app/window_adapters.h"
#include "download/download_worker.h"
#include "download/local_path.h"
#include "download/picture_list.h"
#include "download/temporary_files.h"
#include "picking/checklist.h"
#include "picking/crawl.h"

namespace vantrel::app {
namespace {

// Both properties live on each placed control: the first holds the visibility to restore once the
// control has room again, the second marks that Place hid it for lack of room. Place and SetShown
// must agree on them.
constexpr const char* kShownProperty = "vantrelShown";
constexpr const char* kNoRoomProperty = "vantrelNoRoom";
// Used both at construction and in resizeEvent, which pins the status bar to the bottom edge at
// this height.
constexpr int kStatusBarHeight = 20;

// The first caption shows until a page reports a title; OnTitleChange then puts the browsing
// caption in front of that title.
const QString kFirstCaption = QStringLiteral("Vantrel图片批量下载 v1.0");
const QString kBrowsingCaption = QStringLiteral("Vantrel图片下载工具- ");

// The new control is owned by its Qt parent and carries its design name as objectName, so
// Control<T>(name) can find it later.
template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int x, int y, int w, int h,
                        const char* caption) {
    auto* button = Make<QPushButton>(parent, name, x, y, w, h);
    button->setText(QString::fromUtf8(caption));
    // Auto-default is switched off, so the button never takes the dialog-style default role.
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, int w, int h,
                  const char* caption) {
    auto* label = Make<QLabel>(parent, name, x, y, w, h);
    label->setText(QString::fromUtf8(caption));
    // Plain text keeps captions such as "{*}" from ever being read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w, int h,
                    const char* initial = "") {
    auto* edit = Make<QLineEdit>(parent, name, x, y, w, h);
    edit->setText(QString::fromUtf8(initial));
    // The design heights are small for a CJK font; give the text the whole inner height.
    edit->setTextMargins(0, 0, 0, 0);
    return edit;
}

QProgressBar* MakeProgress(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* bar = Make<QProgressBar>(parent, name, x, y, w, h);
    // A bare percentage bar: range 0 to 100, starting empty, with no text drawn over it.
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

QTreeWidget* MakeList(QWidget* parent, const char* name, int x, int y, int w, int h,
                      const QStringList& columns, const std::vector<int>& widths) {
    auto* list = Make<QTreeWidget>(parent, name, x, y, w, h);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels(columns);
    // Widths go to columns in order; any column past the given widths keeps its default. With the
    // last section not stretched, the given widths hold exactly.
    list->header()->setStretchLastSection(false);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        list->setColumnWidth(static_cast<int>(i), widths[i]);
    }
    return list;
}

TabGroup* MakeTabGroup(QWidget* parent, const char* name, int x, int y, int w, int h,
                       const QStringList& pages) {
    // TabGroup takes its page captions at construction; naming and placement follow Make.
    auto* group = new TabGroup(pages, parent);
    group->setObjectName(QString::fromUtf8(name));
    group->setGeometry(x, y, w, h);
    return group;
}

// A control without room (width or height 0 or less) is hidden, and comes back as it was once a
// layout gives it room again. Visibility is not touched otherwise, so a control shown or hidden
// directly stays that way across layouts.
void Place(QWidget* control, const Rect& r) {
    // Negative sizes are clamped for the widget only; the room test still uses the raw rect.
    // Example: w = -12 sets width 0 and hides the control, and a later w = 120 restores what it
    // was before.
    control->setGeometry(r.x, r.y, std::max(r.w, 0), std::max(r.h, 0));
    const bool room = r.w > 0 && r.h > 0;
    const bool hadNoRoom = control->property(kNoRoomProperty).toBool();
    if (!room && !hadNoRoom) {
        // The state is recorded before hide(), since hide() would overwrite it. The check on the
        // no-room flag keeps a second cramped layout from recording the forced hide.
        control->setProperty(kShownProperty, !control->isHidden());
        control->setProperty(kNoRoomProperty, true);
        control->hide();
    } else if (room && hadNoRoom) {
        control->setProperty(kNoRoomProperty, false);
        control->setVisible(control->property(kShownProperty).toBool());
    }
}

}  // namespace

// The order matters: BuildPictureWork looks up controls that BuildControls made, ConnectPanel
// needs capture_ and the checklist, and StartUp navigates only once everything is wired.
MainWindow::MainWindow(MainWindowOptions options)
    : profile_(options.settingsFile.empty() ? Profile::DefaultPath() : options.settingsFile) {
    BuildControls();
    addressBar_->setText(QString::fromStdString(options.startAddress));
    BuildPictureWork(options);
    ConnectPanel();
    StartUp();
}

MainWindow::~MainWindow() {
    // Ending the waits first lets any nested wait return before the objects it uses go away.
    waits_.EndAll();
    // Runs post to this window and rebuild the checklist: they go first, cancelled and joined,
    // then the rebuilds, which post as well. Their queued calls die with this object unrun.
    downloads_.reset();
    // The count listener captures this; it is cleared before the rest is torn down, so a late
    // count change cannot call into a half-destroyed window.
    pictures_->SetCountListener(nullptr);
    refresher_.reset();
    // Each object goes before whatever it refers to: the adapters before capture_, capture_ before
    // captureWindow_, and the checklist and builder last, since both lean on pictures_.
    downloadWindow_.reset();
    crawlWindow_.reset();
    capture_.reset();
    captureWindow_.reset();
    checklist_.reset();
    builder_.reset();
    // The children outlive this object's members; none of their late signals may reach it.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void MainWindow::BuildPictureWork(const MainWindowOptions& options) {
    showMessage_ = options.showMessage;
    openFolder_ = options.openFolder;
    // Decided once: a run never changes where its pictures go.
    downloadRoot_ = options.downloadRoot.empty()
                        ? download::ChooseDownloadRoot(download::SystemRootInputs())
                        : options.downloadRoot;
    // Leftover temporary files under the chosen root are cleared before any download can start.
    download::RemoveStaleTemporaries(downloadRoot_, profile_.path().string());

    // Kept at hand: the scanner rewrites the count after every picture address.
    countLabel_ = Control<QLabel>("标签7");
    pictures_ = std::make_unique<download::PictureList>();
    // builder_ holds a reference to pictures_, and refresher_ one to builder_; the member order
    // keeps those targets alive.
    builder_ = std::make_unique<picking::ChecklistBuilder>(*pictures_);
    checklist_ =
        std::make_unique<ChecklistAdapter>(Control<QTreeWidget>("超级列表框1"), countLabel_);
    // Builds come from worker threads; only the GUI thread may touch the view.
    refresher_ = std::make_unique<picking::ChecklistRefresher>(
        *builder_, [this](picking::ChecklistBuild build) {
            PostToGui([this, build = std::move(build)] {
                // The call runs later on the GUI thread, so both pointers are checked again before
                // the build is applied.
                if (builder_ && checklist_) builder_->Apply(build, *checklist_);
            });
        });
    captureWindow_ = std::make_unique<CaptureAdapter>(*this);
    capture_ =
        std::make_unique<picking::RegionCapture>(*captureWindow_, *pictures_, text::CodePage::Utf8);
    crawlWindow_ = std::make_unique<CrawlAdapter>(*this, *capture_);
    downloadWindow_ = std::make_unique<DownloadAdapter>(*this);
    download::DownloadSettings settings;
    settings.root = downloadRoot_;
    settings.timeLimitSeconds = options.downloadTimeLimitSeconds;
    downloads_ = std::make_unique<download::DownloadManager>(*pictures_, *downloadWindow_,
                                                             std::move(settings));

    // The listener may fire on any thread. On the GUI thread the label updates at once; elsewhere
    // the text is copied into a queued call, because the reference does not outlive the callback.
    pictures_->SetCountListener([this](const std::string& text) {
        if (QThread::currentThread() == thread()) {
            ShowCount(text);
        } else {
            PostToGui([this, text] { ShowCount(text); });
        }
    });
}

void MainWindow::ConnectPanel() {
    // Connects a panel button's clicked signal to a member handler with no arguments.
    auto onClick = [this](const char* button, void (MainWindow::*handler)()) {
        connect(Control<QPushButton>(button), &QPushButton::clicked, this, handler);
    };
    connect(Control<QPushButton>("按钮7"), &QPushButton::clicked, this,
            [this] { InstallPicker(picking::PickMode::List); });
    connect(Control<QPushButton>("按钮11"), &QPushButton::clicked, this,
            [this] { InstallPicker(picking::PickMode::Content); });
    onClick("按钮8", &MainWindow::CaptureClicked);
    onClick("按钮5", &MainWindow::BuildPageList);
    onClick("按钮10", &MainWindow::CrawlPages);
    onClick("按钮9", &MainWindow::InvertPictureChecks);
    onClick("按钮12", &MainWindow::DeleteCheckedPictures);
    onClick("按钮6", &MainWindow::StartDownload);

    auto* delay = Control<QLineEdit>("编辑框9");
    // Download threads read the delay through PublishedDelayText instead of the widget. The text
    // is published once right away, so the initial "0" is readable before any edit.
    const auto publishDelay = [this](const QString& text) {
        const std::lock_guard<std::mutex> lock(publishedMutex_);
        publishedDelay_ = text.toStdString();
    };
    publishDelay(delay->text());
    connect(delay, &QLineEdit::textChanged, this, publishDelay);
}

// ---- Pictures: capture, crawl, checklist, download ----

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
    picking::BuildPageList(*crawlWindow_, text::CodePage::Utf8);
}

void MainWindow::CrawlPages() {
    if (IsClosing()) return;
    HandlerScope scope(*this);
    picking::CrawlPages(*crawlWindow_, text::CodePage::Utf8);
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
    // Reports 0 once downloads_ has been reset in the destructor.
    return downloads_ ? downloads_->RunningCount() : 0;
}

// Returns whether the window is still open after the message; when closing has begun it shows
// nothing and returns false. An injected showMessage_ replaces the box.
bool MainWindow::ShowInfoMessage(const QString& title, const QString& text) {
    if (IsClosing()) return false;
    if (showMessage_) {
        showMessage_(title, text);
        return !IsClosing();
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box.setWindowModality(Qt::ApplicationModal);
    // The box is tracked while its nested loop runs, so closeEvent can end it. Callers must check
    // the result, since the window may start closing during exec().
    messageBoxes_.push_back(&box);
    box.exec();
    messageBoxes_.erase(std::find(messageBoxes_.begin(), messageBoxes_.end(), &box));
    return !IsClosing();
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
    // The address is read before the lock is taken, so CurrentAddress never runs while the mutex
    // is held. It is empty when no tab is active.
    std::string address = active_ ? active_->CurrentAddress() : std::string();
    const std::lock_guard<std::mutex> lock(publishedMutex_);
    publishedAddress_ = std::move(address);
}

void MainWindow::PostToGui(std::function<void()> call) {
    // The call is queued on this object's thread, which is the only route worker threads have to
    // the widgets.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void MainWindow::OpenFolder(const QString& folder) {
    if (openFolder_) {
        openFolder_(folder);
    } else {
        // Without an injected opener, the folder goes to the desktop's handler as a local file
        // URL.
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

void MainWindow::ShowCount(const std::string& text) {
    countLabel_->setText(QString::fromStdString(text));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Whatever waits now returns and finds the window closing; runs stop at once.
    waits_.EndAll();
    downloads_->CancelAll();
    // Ending each open box with Ok makes its exec() return, so the caller of ShowInfoMessage sees
    // the window closing.
    for (QMessageBox* box : messageBoxes_) box->done(QMessageBox::Ok);
    QWidget::closeEvent(event);
}

void MainWindow::BuildControls() {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(kFirstCaption);
    // The window definition's font: a 9 point song face, with a CJK face that is installed here
    // as the fallback.
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(12);
    setFont(font);
    move(50, 50);
    // geometry_ starts as DesignGeometry(), so the first size is the design outer size; showEvent
    // adjusts it for the frame.
    resize(geometry_.windowWidth, geometry_.windowHeight);

    MakeButton(this, "按钮1", 4, 3, 33, 26, "后退");
    MakeButton(this, "按钮2", 37, 3, 33, 26, "前进");
    MakeButton(this, "按钮3", 70, 3, 35, 26, "刷新");
    addressBar_ = MakeEdit(this, "编辑框1", 107, 4, 659, 26);
    // The face by the name the window definition gives it; font catalogues list it under its
    // English name as well, and a CJK face that is installed here stands in when it is missing.
    QFont addressFont;
    addressFont.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                             QStringLiteral("Noto Sans CJK SC")});
    addressFont.setPixelSize(16);
    addressBar_->setFont(addressFont);
    goButton_ = MakeButton(this, "按钮4", 768, 3, 55, 27, "转到");

    tabs_ = new TabStrip(this);
    tabs_->setObjectName(QStringLiteral("选择夹1"));
    tabs_->setGeometry(0, 40, 704, 72);
    // The placeholder tab pairs with firstBrowser_, which StartUp makes browsers_[0], so tab i and
    // browser i line up from the start.
    tabs_->AddTab(QStringLiteral("正在准备.."));

    panel_ = Make<QFrame>(this, "外形框1", 0, 72, 336, 664);
    BuildLeftPanel(panel_);
    splitter_ = new SplitterBar(this);
    splitter_->setObjectName(QStringLiteral("分隔条1"));
    splitter_->setGeometry(336, 72, 8, 526);
    browserArea_ = Make<QFrame>(this, "外形框2", 512, 72, 696, 560);

    firstBrowser_ = Make<WebView>(browserArea_, "网页框1", 24, 16, 664, 480);
    templateBrowser_ = Make<WebView>(browserArea_, "网页框0", 16, 392, 88, 176);
    // The template view stays hidden; new tabs copy its geometry. The content view is hidden too,
    // and neither of the two new tabs' views is connected here; OpenTabForNewWindow connects
    // those.
    SetShown(templateBrowser_, false);
    contentBrowser_ = Make<WebView>(browserArea_, "网页框2", 40, 168, 520, 900);
    SetShown(contentBrowser_, false);
    ConnectBrowser(firstBrowser_);
    ConnectBrowser(templateBrowser_);

    // Two parts: part 0 keeps the fixed label, part 1 takes the selected tab's status text.
    status_ = new StatusBar({30, 5000}, this);
    status_->setObjectName(QStringLiteral("状态条1"));
    status_->setGeometry(0, 598, 837, kStatusBarHeight);
    status_->SetPartText(0, QStringLiteral("状态"));

    trimTimer_ = new QTimer(this);
    trimTimer_->setObjectName(QStringLiteral("时钟1"));
    trimTimer_->setInterval(1000);
    // Runs TrimWorkingSet once a second for the window's whole life.
    connect(trimTimer_, &QTimer::timeout, this, [] { TrimWorkingSet(); });
    trimTimer_->start();

    connect(Control<QPushButton>("按钮1"), &QPushButton::clicked, this, &MainWindow::GoBack);
    connect(Control<QPushButton>("按钮2"), &QPushButton::clicked, this, &MainWindow::GoForward);
    connect(Control<QPushButton>("按钮3"), &QPushButton::clicked, this, &MainWindow::Refresh);
    connect(Control<QPushButton>("按钮4"), &QPushButton::clicked, this, &MainWindow::Go);
    connect(tabs_, &TabStrip::TabChangedByUser, this, &MainWindow::SwitchTab);
    connect(tabs_, &TabStrip::DoubleClicked, this, &MainWindow::CloseSelectedTab);
    connect(splitter_, &SplitterBar::Dragged, this, &MainWindow::OnSplitterDragged);
    connect(splitter_, &SplitterBar::DoubleClicked, this, &MainWindow::OnSplitterDoubleClicked);
    // Each point box writes itself to the settings file on every change, keyed by its own control
    // name.
    connect(listPoint_, &QLineEdit::textChanged, this,
            [this](const QString& text) { PersistBox("编辑框6", text); });
    connect(contentPoint_, &QLineEdit::textChanged, this,
            [this](const QString& text) { PersistBox("编辑框7", text); });
}

void MainWindow::BuildLeftPanel(QWidget* panel) {
    TabGroup* tools =
        MakeTabGroup(panel, "选择夹2", 8, 16, 200, 216,
                     {QStringLiteral("常规"), QStringLiteral("列表"), QStringLiteral("设置")});
    // The panel's controls are found elsewhere by name: 编辑框9 holds the download delay, 标签7 the
    // picture count, and 超级列表框1 the picture checklist.
    QWidget* general = tools->Page(0);
    MakeButton(general, "按钮7", 10, 39, 88, 32, "(&2)选择列表");
    MakeButton(general, "按钮11", 101, 38, 83, 32, "(&1)选择内容");
    MakeButton(general, "按钮8", 8, 76, 176, 32, "(&3)保存选择区域");
    Make<QCheckBox>(general, "选择框3", 11, 114, 61, 24)->setText(QStringLiteral("内容页"));
    MakeProgress(general, "进度条2", 71, 118, 120, 17);
    TabGroup* points = MakeTabGroup(general, "选择夹4", 9, 145, 184, 55,
                                    {QStringLiteral("列表位置"), QStringLiteral("内容位置")});
    listPoint_ = MakeEdit(points->Page(0), "编辑框6", 7, 31, 170, 20);
    contentPoint_ = MakeEdit(points->Page(1), "编辑框7", 7, 31, 170, 20);

    QWidget* list = tools->Page(1);
    MakeLabel(list, "标签1", 9, 27, 64, 21, "共有多少页");
    MakeEdit(list, "编辑框3", 78, 28, 82, 20);
    MakeLabel(list, "标签2", 8, 46, 128, 24, "页面地址{*}号表示页码");
    MakeEdit(list, "编辑框4", 6, 67, 170, 23);
    MakeButton(list, "按钮5", 5, 91, 58, 26, "应用");
    MakeButton(list, "按钮10", 65, 91, 58, 26, "下载");
    MakeProgress(list, "进度条3", 8, 120, 182, 14);
    MakeList(list, "超级列表框2", 7, 136, 184, 70, {QStringLiteral("地址")}, {160});

    QWidget* settings = tools->Page(2);
    MakeLabel(settings, "标签5", 14, 29, 96, 24, "只保存地址包含");
    MakeEdit(settings, "编辑框2", 12, 50, 176, 24);
    MakeLabel(settings, "标签6", 12, 73, 96, 24, "需要去除了文字");
    MakeEdit(settings, "编辑框5", 12, 94, 176, 24);
    MakeLabel(settings, "标签3", 12, 118, 160, 24, "网页打开时间(根据网速调整)");
    MakeEdit(settings, "编辑框8", 12, 138, 176, 24, "3000");
    MakeLabel(settings, "标签4", 12, 163, 160, 24, "下载图片延时");
    MakeEdit(settings, "编辑框9", 12, 185, 176, 24, "0");

    TabGroup* download =
        MakeTabGroup(panel, "选择夹3", 8, 233, 200, 255, {QStringLiteral("图片下载")});
    QWidget* page = download->Page(0);
    QTreeWidget* pictures =
        MakeList(page, "超级列表框1", 5, 32, 190, 189,
                 {QStringLiteral("图片地址"), QStringLiteral("文件名")}, {100, 80});
    // Rows carry a check box in front (Qt::ItemIsUserCheckable on column 0).
    pictures->setProperty("checkBoxes", true);
    // The bar starts hidden; 标签7 sits at nearly the same spot and shows the count text instead.
    MakeProgress(page, "进度条1", 7, 225, 186, 19)->hide();
    MakeLabel(page, "标签7", 6, 226, 177, 18, "");

    MakeButton(panel, "按钮9", 8, 489, 104, 32, "全选");
    MakeButton(panel, "按钮12", 112, 489, 96, 32, "删除");
    MakeButton(panel, "按钮6", 8, 522, 200, 31, "开始下载图片");
}

void MainWindow::StartUp() {
    // The first view becomes tab 0, and its address is published before Go, so readers on other
    // threads always have a value.
    browsers_ = {firstBrowser_};
    active_ = firstBrowser_;
    PublishPageAddress();
    // The look comes from the application style (Fusion), set before the window is made.
    Go();
    RestoreSettings();
}

void MainWindow::ConnectBrowser(WebView* view) {
    // A direct connection makes the new tab and the hand-over into the slot happen during the
    // emit, before the request returns to the web view.
    connect(view, &WebView::NewWindowRequested, this, &MainWindow::OpenTabForNewWindow,
            Qt::DirectConnection);
    connect(view, &WebView::StatusTextChanged, this, &MainWindow::OnStatusTextChange);
    connect(view, &WebView::TitleChanged, this, &MainWindow::OnTitleChange);
    connect(view, &QWebEngineView::urlChanged, this, [this, view] {
        // Only the active view republishes its address; changes in background tabs are ignored.
        if (view == active_) PublishPageAddress();
    });
}

void MainWindow::SetShown(QWidget* control, bool shown) {
    // While the layout keeps the control hidden, only the wanted state is stored; Place applies it
    // when room returns.
    if (control->property(kNoRoomProperty).toBool()) {
        control->setProperty(kShownProperty, shown);
    } else {
        control->setVisible(shown);
    }
}

void MainWindow::SetTextRaisingChange(QLineEdit* box, const QString& text) {
    // setText emits nothing when the text is unchanged, so the signal is raised by hand. Example:
    // on a first start the profile gives "" and the box is empty; only this emit makes PersistBox
    // write the empty value.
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

// ---- Layout ----

void MainWindow::ApplyLayout() {
    // The geometry is worked out in outer-frame terms, so the frame size is used and not the
    // client size.
    const QSize outer = frameGeometry().size();
    geometry_.windowWidth = outer.width();
    geometry_.windowHeight = outer.height();
    geometry_.statusBarHeight = status_->height();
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
    Place(tabs_, geometry_.tabStrip);
    Place(panel_, geometry_.panel);
    Place(splitter_, geometry_.splitter);
    Place(browserArea_, geometry_.browserArea);
    Place(addressBar_, geometry_.addressBar);
    Place(goButton_, geometry_.goButton);
    // Only the active browser follows the layout; views of the other tabs keep the geometry they
    // last had.
    if (active_) Place(active_, geometry_.activeBrowser);
    Place(contentBrowser_, geometry_.contentBrowser);
}

void MainWindow::RestoreSettings() {
    // The splitter goes first, from the stored "分隔" value and the current splitter width. The
    // boxes follow, and their change handlers write the values back.
    PlaceSplitter(
        SplitPositionFromSetting(profile_.Read(kSettingsSection, "分隔"), geometry_.splitter.w));
    SetTextRaisingChange(listPoint_,
                         QString::fromStdString(profile_.Read(kSettingsSection, "编辑框6")));
    SetTextRaisingChange(contentPoint_,
                         QString::fromStdString(profile_.Read(kSettingsSection, "编辑框7")));
}

void MainWindow::OnSplitterDragged(int /*oldLeft*/, int newLeft) {
    // DragSplitter updates the geometry and returns the value to store, which is saved before the
    // geometry is applied.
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
    status_->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
    ApplyLayout();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame is adjusted only on the first show.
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

int MainWindow::TabOf(const WebView* view) const {
    const auto it = std::find(browsers_.begin(), browsers_.end(), view);
    // Returns -1 for a view that is not, or is no longer, in the tab list.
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
    if (active_) active_->Navigate(addressBar_->text().toStdString());
}

void MainWindow::SwitchTab(int index) {
    // Indices outside browsers_ are ignored. The next view is shown before the old one is hidden,
    // and the address bar takes the new tab's address.
    if (index < 0 || index >= static_cast<int>(browsers_.size())) return;
    WebView* next = browsers_[static_cast<std::size_t>(index)];
    SetShown(next, true);
    if (active_ && active_ != next) SetShown(active_, false);
    active_ = next;
    PublishPageAddress();
    addressBar_->setText(QString::fromStdString(active_->CurrentAddress()));
}

void MainWindow::CloseSelectedTab() {
    // The last remaining tab is never closed.
    if (tabs_->count() > 1) {
        const int i = tabs_->SelectedIndex();
        if (i >= 0 && i < static_cast<int>(browsers_.size())) {
            WebView* closing = browsers_[static_cast<std::size_t>(i)];
            browsers_.erase(browsers_.begin() + i);
            // active_ is cleared so nothing touches the closing view; DisposeLater is the only
            // thing done to it after this.
            if (active_ == closing) active_ = nullptr;
            closing->DisposeLater();
            tabs_->RemoveTab(i);
        }
    }
    // Whatever tab the strip selects after the removal becomes active. If that index has no view,
    // active_ stays as it was, possibly null, and the navigation buttons then do nothing.
    const int selected = tabs_->SelectedIndex();
    if (selected >= 0 && selected < static_cast<int>(browsers_.size())) {
        active_ = browsers_[static_cast<std::size_t>(selected)];
        SetShown(active_, true);
    }
    PublishPageAddress();
    ApplyLayout();
}

void MainWindow::OpenTabForNewWindow(WebView* /*source*/, NewWindowSlot* slot) {
    tabs_->AddTab(QStringLiteral("正在打开.."));
    auto* view = new WebView(browserArea_);
    // The new view starts at the template view's place, hidden until it becomes the active tab.
    view->setGeometry(templateBrowser_->geometry());
    SetShown(view, false);
    ConnectBrowser(view);
    tabs_->SetSelectedIndex(tabs_->count() - 1);
    if (active_) SetShown(active_, false);
    browsers_.push_back(view);
    active_ = view;
    SetShown(active_, true);
    PublishPageAddress();
    // The request's slot is filled with the new view, so the opened page loads into this tab.
    if (slot) view->HandOverInto(*slot);
    ApplyLayout();
    TrimWorkingSet();
}

void MainWindow::OnTitleChange(WebView* view, const QString& title) {
    addressBar_->setText(QString::fromStdString(view->CurrentAddress()));
    // The toolkit takes "[*]" in a window title for its mark of unsaved changes and leaves it
    // out of the caption; doubled, it shows as the page wrote it.
    QString caption = kBrowsingCaption + title;
    // Example: a title "[*] Notes" gives the caption "Vantrel图片下载工具- [*][*] Notes", which shows as
    // the page wrote it.
    caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(caption);
    // The tab shows the shortened title: at most 20 characters, with "..." for longer titles.
    tabs_->SetTabText(
        TabOf(view), QString::fromStdString(ShortTitle(title.toStdString(), text::CodePage::Utf8)));
}

void MainWindow::OnStatusTextChange(WebView* view, const QString& text) {
    // Status text reaches the bar only from the view of the selected tab.
    if (TabOf(view) == tabs_->SelectedIndex()) status_->SetPartText(1, text);
}

}  // namespace vantrel::app
