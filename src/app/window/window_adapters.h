#pragma once

// The window seen through the interfaces of the picking, crawl, checklist and download logic.
// Each adapter is a thin layer over the window's controls, reached through their typed members
// of an AdaptedWindow. The adapters do the reading of the boxes: the logic gets milliseconds,
// counts and parsed points, read afresh at every call, and never learns that a value comes from an
// edit box. The capture, crawl and checklist adapters are called on the GUI thread only; the
// download adapter is called from the threads of a run and never touches a widget itself.

#include <QPointer>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/browser/web_view.h"
#include "app/window/checklist_model.h"
#include "app/window/count_label.h"
#include "app/window/picture_link_probe.h"
#include "download/download_worker.h"
#include "picking/capture.h"
#include "picking/checklist.h"
#include "picking/crawl.h"
#include "text/text.h"

class QTreeWidget;

namespace vantrel::app {

class AdaptedWindow;
class Options;

// The window's texts reach the logic as UTF-8 (QString::toStdString).
inline constexpr text::CodePage kWindowCodePage = text::CodePage::Utf8;

class CaptureAdapter final : public picking::CaptureWindow {
  public:
    explicit CaptureAdapter(AdaptedWindow& window) : window_(window) {}

    picking::PageView* ActiveBrowser() override;
    picking::PageView* ContentBrowser() override;
    picking::ParsedPoint StoredPoint(picking::PickMode mode) override;
    void SetPointText(picking::PickMode mode, const std::string& text) override;
    std::int64_t PageOpenTimeMs() override;
    bool FollowContentPages() override;
    void ShowPointTab(picking::PickMode box) override;
    void SetActiveBrowserVisible(bool visible) override;
    void SetContentBrowserVisible(bool visible) override;
    void ShowWalkProgress(int maximum) override;
    void SetWalkProgress(int position) override;
    void SetCaptureEnabled(bool enabled) override;
    bool ShowMessage(std::string_view title, std::string_view text) override;
    bool Wait(std::int64_t ms) override;
    bool WaitForContentPage(std::int64_t ms) override;
    bool ProcessPendingEvents() override;
    void StartPictureViewRefresh() override;
    void ReportCapture(const picking::CaptureReport& report) override;
    bool FindsArea() override;
    bool FollowPostPages() override;
    void ReportNoArea(const std::string& page) override;
    void ReportNoAnswer(const std::string& page) override;
    picking::PictureLinkCheck* PictureLinks() override;

  private:
    AdaptedWindow& window_;
    std::unique_ptr<PictureLinkProbe> links_;
};

class CrawlAdapter final : public picking::CrawlWindow {
  public:
    CrawlAdapter(AdaptedWindow& window, picking::RegionCapture& capture)
        : window_(window), capture_(capture) {}

    std::size_t PageRowCount() override;
    std::string PageRowText(std::size_t row) override;
    void ClearPageRows() override;
    void AppendPageRow(const std::string& address) override;
    std::int64_t PageCount() override;
    std::string PagePatternText() override;
    std::int64_t PageOpenTimeMs() override;
    void SetCrawlEnabled(bool enabled) override;
    void SetCrawlProgressMaximum(int maximum) override;
    void SetCrawlProgress(int position) override;
    void NavigateActiveBrowser(const std::string& address) override;
    bool Wait(std::int64_t ms) override;
    bool WaitForPage(std::int64_t ms) override;
    bool ClickCapture() override;
    bool FollowNextPages() override;
    std::string ShownPageAddress() override;
    std::string NextPageAddress() override;
    bool PageLoadsMoreByButton() override;
    picking::PageCapture CapturePage() override;
    void ReportFollowEnd(picking::FollowEnd end, std::size_t pages) override;

  private:
    AdaptedWindow& window_;
    picking::RegionCapture& capture_;
    // The browser last navigated: the one whose page the wait watches.
    QPointer<WebView> navigated_;
};

// 超级列表框1 (through its model) and 标签7. Each row keeps the address bytes it was built from,
// so a row names its record exactly even when the address is no valid text.
class ChecklistAdapter final : public picking::ChecklistView {
  public:
    ChecklistAdapter(ChecklistModel* rows, CountLabel& label) : rows_(rows), label_(label) {}

    std::size_t RowCount() override;
    bool IsRowChecked(std::size_t row) override;
    void SetRowChecked(std::size_t row, bool checked) override;
    std::string RowAddress(std::size_t row) override;
    void ReplaceRows(picking::ChecklistTable rows) override;
    void SetCounts(pictures::PictureCounts counts) override;
    void InvertChecks() override;

  private:
    QPointer<ChecklistModel> rows_;
    CountLabel& label_;
};

// Reads answer from values that the GUI thread keeps current; writes are queued to the GUI
// thread. Nothing here waits for the GUI thread, which may be joining the run while it closes.
class DownloadAdapter final : public download::DownloadWindow {
  public:
    explicit DownloadAdapter(AdaptedWindow& window) : window_(window) {}

    std::int64_t DelayMs() override;
    std::string CurrentPageAddress() override;
    void ShowProgress() override;
    void SetProgressMaximum(std::size_t maximum) override;
    void SetProgressPosition(std::size_t position) override;
    void HideProgress() override;
    void OpenFolder(const std::string& path) override;
    void RefreshPictureView() override;
    void ReportPicture(const download::PictureReport& report) override;
    void RunFinished(const download::RunReport& report) override;

  private:
    AdaptedWindow& window_;
};

// The user's choices for a run and "同时下载数" / "每个网站最多", as the options page holds them
// now; the option store answers from any thread.
download::RunChoices RunChoicesOf(const Options& options);
download::Parallelism ParallelismOf(const Options& options);

// "下载完成：成功 16 张，失败 1 张" for a run that left pictures pending; empty for one that did
// not.
QString RunSummaryText(const download::RunReport& report);

// What the status bar says at the end of a crawl that followed the next pages.
QString FollowEndText(picking::FollowEnd end, std::size_t pages);

}  // namespace vantrel::app
