#pragma once

// The main window: the tool row, the browser tabs, the left panel, the splitter and the status
// bar, the start-up sequence, the layout, the settings file and the tab handling.
//
// The controls are made once, in the window definition's table (window_controls.h), and reached
// through Controls() by the names that table gives them. The buttons of the left panel drive the
// picking, crawl, checklist and download logic through the adapters of window_adapters.h, which
// see the window as an AdaptedWindow.
//
// The class is implemented in four files: main_window.cpp (construction, start-up, settings,
// messages, closing), main_window_layout.cpp, main_window_tabs.cpp and
// main_window_picture_work.cpp (the wiring of capture, crawl, checklist and download).
//
// Closing the window while a capture or a crawl waits ends its waits and message box: the handler
// then returns without touching the window again, and any download run is cancelled. Destroy the
// window only once no handler of it runs any more (Busy() is false), that is after control is
// back in the outermost event loop; the program's main() does so by construction.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/base/controls.h"
#include "app/browser/web_view.h"
#include "app/core/layout.h"
#include "app/core/options.h"
#include "app/core/profile.h"
#include "app/window/adapted_window.h"
#include "app/window/responsive_wait.h"
#include "app/window/window_controls.h"
#include "picking/capture.h"
#include "pictures/picture_list.h"

class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QTimer;
class QLineEdit;
class QMessageBox;

namespace vantrel::download {
class DownloadHistory;
class DownloadManager;
class ProbeRunner;
struct RequestIdentity;
}  // namespace vantrel::download

namespace vantrel::pictures {
class PictureList;
struct PictureFacts;
struct SizeLimits;
}  // namespace vantrel::pictures

namespace vantrel::picking {
class ChecklistBuilder;
class ChecklistRefresher;
class PendingChecklistBuild;
}  // namespace vantrel::picking

namespace vantrel::app {

class BrowserSession;
class CaptureAdapter;
class ChecklistAdapter;
class CountLabel;
class CrawlAdapter;
class DesktopNotice;
class DownloadAdapter;
class PreviewLoader;

// The addresses of a drag: its links, or text whose every line reads as an address; none for
// anything else.
QStringList DroppedAddresses(const QMimeData* data);

struct MainWindowOptions {
    // Put into the address bar before start-up navigates to it.
    std::string startAddress;
    // Opened after start-up, one new tab each, in order.
    std::vector<std::string> moreAddresses;
    // The D-Bus address of the desktop's notices and launcher (option "完成时通知"); empty for the
    // session bus.
    QString noticeBus;
    // The settings file; empty for Profile::DefaultPath().
    std::filesystem::path settingsFile;
    // Where the host folders of downloaded pictures go. Empty: chosen once at start, the program's
    // folder when it is writable, else the user's pictures folder + "/Vantrel".
    std::string downloadRoot;
    // Shows a message to the user and returns once it is acknowledged. Empty: a modal box with an
    // OK button.
    std::function<void(const QString& title, const QString& text)> showMessage;
    // Shows a folder to the user. Empty: the desktop's file manager opens it.
    std::function<void(const QString& folder)> openFolder;
    // Per picture, in seconds; 0 for the download's default.
    int downloadTimeLimitSeconds = 0;
    // The file of the pending pictures kept across a restart; empty for the default.
    std::string savedListFile;
    // The browser session whose profile every web view of the window uses; it must outlive the
    // window. Null: BrowserSession::Current(), and with none alive the engine's default profile,
    // which keeps nothing.
    BrowserSession* session = nullptr;
};

class MainWindow : public QWidget, public AdaptedWindow {
    Q_OBJECT

  public:
    static constexpr const char* kSettingsSection = "界面";

    explicit MainWindow(MainWindowOptions options = {});
    ~MainWindow() override;

    // Every control of the window definition, by its name there.
    const WindowControls& Controls() const override { return controls_; }

    // The tabs' web views in tab order: entry i belongs to tab i of 选择夹1.
    const std::vector<WebView*>& BrowserList() const { return browsers_; }
    // The web view of the selected tab.
    WebView* ActiveBrowser() const override { return active_; }
    WebView* ContentBrowser() const override { return controls_.网页框2; }
    WebView* TemplateBrowser() const { return controls_.网页框0; }
    TabStrip* Tabs() const { return controls_.选择夹1; }
    StatusBar* Status() const override { return controls_.状态条1; }
    // The addresses saved before, for the option "跳过已下载过的图片".
    download::DownloadHistory& History() const { return *history_; }
    SplitterBar* Splitter() const { return controls_.分隔条1; }
    const ShellGeometry& Geometry() const { return geometry_; }
    const Profile& Settings() const { return profile_; }
    // The options of img.ini section "选项" (page "选项" of 选择夹2, and 编辑框2, 编辑框5).
    Options& OptionStore() override { return *options_; }
    // The session of the web views; null when they use the engine's default profile.
    BrowserSession* Session() const { return session_; }

    // Sets a box's text and raises its text-changed handling even when the text stays the same,
    // as the settings restore needs (a first start writes the empty values).
    void SetTextRaisingChange(QLineEdit* box, const QString& text) override;
    // SetShown (of AdaptedWindow) shows or hides a control with the layout in mind.

    // Layout.
    void ApplyLayout();
    void PlaceSplitter(int p);
    void RestoreSettings();
    void OnSplitterDragged(int oldLeft, int newLeft);
    void OnSplitterDoubleClicked();

    // Navigation and tabs.
    void GoBack();
    void GoForward();
    void Refresh();
    void Go();
    void SwitchTab(int index);
    void CloseSelectedTab();
    void OpenTabForNewWindow(WebView* source, NewWindowSlot* slot);
    // A new tab, selected, that goes to `address` as "转到" would.
    void OpenAddressInNewTab(const QString& address);
    // What another start of the program hands over: one new tab for each address, and the
    // window comes to the front.
    void OpenHandedAddresses(const QStringList& addresses);
    void OnTitleChange(WebView* view, const QString& title);
    void OnStatusTextChange(WebView* view, const QString& text);

    // Pictures, capture, crawl and download: the click handlers of the left panel.
    void InstallPicker(picking::PickMode mode);  // 按钮7 (list), 按钮11 (content)
    void CaptureClicked();                       // 按钮8
    void BuildPageList();                        // 按钮5
    void CrawlPages();                           // 按钮10
    void InvertPictureChecks();                  // 按钮9 全选
    void DeleteCheckedPictures();                // 按钮12 删除
    void StartDownload();                        // 按钮6

    pictures::PictureList& Pictures() { return *pictures_; }
    picking::PickMode Mode() const;
    // Where the host folders go when "保存到" is empty, chosen once at start.
    const std::string& DownloadRoot() const { return downloadRoot_; }
    // Where the next download run puts its host folders: the folder of option "保存到", or
    // DownloadRoot() while that is empty.
    std::string RootForNextRun() const;
    // True once the window has been closed.
    bool IsClosing() const { return waits_.Ended(); }
    // True while a click handler of the left panel runs (it may be waiting in an event loop).
    bool Busy() const { return handlerDepth_ > 0; }
    // Runs of the download under way.
    std::size_t RunningDownloads() const;

    // For the adapters. Waits and the message return false once the window is closing.
    WaitGroup& Waits() override { return waits_; }
    // The wait for a page just asked of `view`, given the page-open time: all of it, or with
    // "网页载入完即取" until the page has loaded and its network is quiet, whichever comes
    // first.
    bool WaitForPageOpen(WebView* view, qint64 ms) override;
    bool ShowInfoMessage(const QString& title, const QString& text) override;
    void StartPictureViewRefresh() override;
    // Any thread: the values a download run reads, as the GUI thread last published them.
    std::string PublishedDelayText() const override;
    std::string PublishedPageAddress() const override;
    // A download run or a crawl that took `elapsedMs` has ended with `summary`: with option
    // "完成时通知" on, a long one that ends while the window is in the background is told to the
    // desktop. A download run's end also takes its progress off the launcher.
    static constexpr qint64 kLongJobMs = 10000;
    void NoteJobEnded(qint64 elapsedMs, const QString& summary);
    void NoteDownloadRunEnded(std::size_t saved, std::size_t failed) override;
    // Any thread: runs `call` on the GUI thread later; dropped when the window is gone by then.
    void PostToGui(std::function<void()> call) override;
    void OpenFolder(const QString& folder) override;

    // What is known of the pictures before their download (main_window_picture_facts.cpp).
    // 按尺寸筛选: removes the pictures whose known facts fall below the limits; how many.
    std::size_t FilterBySize();
    // Pictures taken off the list by the size limits since the window opened.
    std::size_t DroppedBySize() const { return droppedBySize_; }
    // Probes waiting or under way.
    std::size_t OutstandingProbes() const;
    download::RequestIdentity PictureRequestIdentity() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ConnectShell();
    void StartUp();
    void ConnectBrowser(WebView* view);
    void ApplyGeometry();
    void PersistBox(const char* key, const QString& text);
    int TabOf(const WebView* view) const;
    WebView* AddBrowserTab();
    bool FilterPageDrop(QObject* watched, QEvent* event);
    // Names for screen readers and the order of Tab (main_window_layout.cpp).
    void MakeAccessible();
    void BuildPictureWork(const MainWindowOptions& options);
    void ConnectPanel();
    void ConnectOptions();
    SerialiseSettings SerialiseSettingsFromOptions() const;
    void ApplySerialiseSettings();
    void AddClearHistoryButton(QWidget* content);
    // The desktop's notices and launcher, made when the option first needs them.
    DesktopNotice* Notice();
    void ConnectNotices();
    void AddCommonSitesButton(QWidget* content);
    // The pending pictures kept across a restart (main_window_saved_list.cpp).
    void RestorePendingPictures();
    void SchedulePendingSave();
    void StorePendingPictures();
    void PublishPageAddress();
    void ShowCount(pictures::PictureCounts counts);
    void BuildPictureFacts(const MainWindowOptions& options);
    void StopPictureFacts();
    void ApplyPictureFactsOptions();
    bool FactsWanted() const;
    pictures::SizeLimits Limits() const;
    void QueuePictureProbes();
    void TakePictureFacts(const std::string& address, const pictures::PictureFacts& facts);
    void RequestPreview(const std::string& address);
    // The sizes the browser knows of the pictures of the page it shows, after a capture.
    void TakeEngineFacts(WebView* view);
    // The status bar's count of pictures dropped by size, and the list shown again soon.
    void ShowDroppedBySize();
    void AddSizeFilterButton(QWidget* content);

    // Counts the click handlers under way, so that Busy() can tell.
    class HandlerScope {
      public:
        explicit HandlerScope(MainWindow& window) : window_(window) { ++window_.handlerDepth_; }
        ~HandlerScope() { --window_.handlerDepth_; }
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

      private:
        MainWindow& window_;
    };

    ShellGeometry geometry_ = DesignGeometry();
    Profile profile_;
    // Shared with the controls that edit it, which may outlive the members of this object.
    std::shared_ptr<Options> options_;
    int optionsListener_ = 0;
    bool frameAdjusted_ = false;
    BrowserSession* session_ = nullptr;

    WindowControls controls_;

    std::vector<WebView*> browsers_;
    WebView* active_ = nullptr;

    WaitGroup waits_;
    int handlerDepth_ = 0;
    std::vector<QMessageBox*> messageBoxes_;  // the boxes shown now, innermost last
    std::function<void(const QString&, const QString&)> showMessage_;
    std::function<void(const QString&)> openFolder_;
    std::string downloadRoot_;
    std::string savedListPath_;
    QTimer* pendingSaveTimer_ = nullptr;
    QString noticeBus_;
    std::unique_ptr<DesktopNotice> notice_;
    QElapsedTimer downloadClock_;
    std::atomic<bool> pendingChangeQueued_{false};

    mutable std::mutex publishedMutex_;
    std::string publishedDelay_;
    std::string publishedAddress_;

    // Declared in the order of their dependencies; the destructor takes them down in reverse,
    // the download runs first (cancelled and joined), the picture list last.
    std::unique_ptr<pictures::PictureList> pictures_;
    std::unique_ptr<picking::ChecklistBuilder> builder_;
    std::unique_ptr<CountLabel> count_;
    std::unique_ptr<ChecklistAdapter> checklist_;
    std::unique_ptr<picking::PendingChecklistBuild> pendingBuild_;
    std::unique_ptr<picking::ChecklistRefresher> refresher_;
    std::unique_ptr<CaptureAdapter> captureWindow_;
    std::unique_ptr<picking::RegionCapture> capture_;
    std::unique_ptr<CrawlAdapter> crawlWindow_;
    std::unique_ptr<DownloadAdapter> downloadWindow_;
    std::shared_ptr<download::DownloadHistory> history_;
    std::unique_ptr<download::DownloadManager> downloads_;
    // Read by the threads of runs and probes before every picture.
    std::function<download::RequestIdentity()> identity_;
    int timeLimitSeconds_ = 0;
    std::size_t droppedBySize_ = 0;
    bool dropRefreshQueued_ = false;
    std::size_t probeScanSize_ = 0;  // the list's size when it was last looked through
    std::unordered_set<std::string> probeAsked_;
    std::unique_ptr<download::ProbeRunner> probes_;
    std::unique_ptr<PreviewLoader> previews_;
};

}  // namespace vantrel::app
