/*
 * Implements the interfaces through which the picking, crawl, checklist and download logic use the
 * window. Each adapter method reads or writes one control of AdaptedWindow or forwards to one of
 * its services, converting box text to numbers or parsed points at each call. Capture and crawl
 * waits go through the window's WaitGroup, so they end when the window closes. The download
 * adapter never touches widgets from its calling threads: it reads values the GUI thread published
 * and queues every change with PostToGui. Rows of the page list keep their source bytes in
 * kBytesRole so they can be read back exactly.
 */
#include "app/window/window_adapters.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <climits>
#include <utility>

#include "app/base/language.h"
#include "app/base/logging.h"
#include "app/browser/start_page.h"
#include "app/window/adapted_window.h"
#include "app/window/core_texts.h"
#include "text/clamp.h"

namespace vantrel::app {
namespace {

// The exact bytes a row was built from; the shown text may have lost some in decoding.
constexpr int kBytesRole = Qt::UserRole;

QLineEdit* PointBox(const WindowControls& ui, picking::PickMode mode) {
    // List mode uses 编辑框6 and any other mode 编辑框7; ShowPointTab keeps the same split for its tab
    // pages.
    return mode == picking::PickMode::List ? ui.编辑框6 : ui.编辑框7;
}

std::string TextOf(QLineEdit* box) {
    // A missing box reads as empty text.
    return box ? box->text().toStdString() : std::string();
}

// Qt draws a bar whose maximum is 0 as a busy indicator that never stops; an empty walk or run
// shows an empty bar instead.
void SetMaximum(QProgressBar* bar, int maximum) {
    bar->setRange(0, std::max(maximum, 1));
    // Resetting the value keeps an earlier walk's position from showing on the new range.
    bar->setValue(0);
}

QTreeWidgetItem* MakeRow(const std::string& first, const std::string& second) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(first));
    item->setData(0, kBytesRole, QByteArray::fromStdString(first));
    // An empty second text leaves column 1 untouched rather than setting an empty string.
    if (!second.empty()) item->setText(1, QString::fromStdString(second));
    return item;
}

std::string RowBytes(QTreeWidget* list, std::size_t row) {
    // A missing list or a row past the end gives an empty string instead of failing.
    if (!list || row >= static_cast<std::size_t>(list->topLevelItemCount())) return {};
    const QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(row));
    // Reads the stored bytes, not the shown text, so an address that did not decode cleanly comes
    // back unchanged.
    return item->data(0, kBytesRole).toByteArray().toStdString();
}

}  // namespace

// ---- Capture ----

picking::PageView* CaptureAdapter::ActiveBrowser() {
    return window_.ActiveBrowser();
}

picking::PageView* CaptureAdapter::ContentBrowser() {
    return window_.ContentBrowser();
}

picking::ParsedPoint CaptureAdapter::StoredPoint(picking::PickMode mode) {
    // Parsed from the box on each call, so an edit by the user applies to the next capture.
    return picking::ParseSelectionPoint(TextOf(PointBox(window_.Controls(), mode)),
                                        kWindowCodePage);
}

void CaptureAdapter::SetPointText(picking::PickMode mode, const std::string& text) {
    // The box's change handler stores the point in img.ini, also when the text stays the same.
    window_.SetTextRaisingChange(PointBox(window_.Controls(), mode), QString::fromStdString(text));
}

std::int64_t CaptureAdapter::PageOpenTimeMs() {
    return picking::PageOpenTime(TextOf(window_.Controls().编辑框8), kWindowCodePage);
}

bool CaptureAdapter::FollowContentPages() {
    return window_.Controls().选择框3->isChecked();
}

void CaptureAdapter::ShowPointTab(picking::PickMode mode) {
    window_.Controls().选择夹4->SetCurrentPage(mode == picking::PickMode::List ? 0 : 1);
}

void CaptureAdapter::SetActiveBrowserVisible(bool visible) {
    // With no active browser there is nothing to show or hide.
    if (WebView* view = window_.ActiveBrowser()) AdaptedWindow::SetShown(view, visible);
}

void CaptureAdapter::SetContentBrowserVisible(bool visible) {
    AdaptedWindow::SetShown(window_.ContentBrowser(), visible);
}

void CaptureAdapter::ShowWalkProgress(int maximum) {
    QProgressBar* bar = window_.Controls().进度条2;
    SetMaximum(bar, maximum);
    AdaptedWindow::SetShown(bar, true);
}

void CaptureAdapter::SetWalkProgress(int position) {
    window_.Controls().进度条2->setValue(position);
}

void CaptureAdapter::SetCaptureEnabled(bool enabled) {
    window_.Controls().按钮8->setEnabled(enabled);
}

bool CaptureAdapter::ShowMessage(std::string_view title, std::string_view text) {
    return window_.ShowInfoMessage(CoreText(title), CoreText(text));
}

bool CaptureAdapter::Wait(std::int64_t ms) {
    // False once the window's waits are ended, which tells the capture to stop.
    return window_.Waits().Wait(ms);
}

bool CaptureAdapter::WaitForContentPage(std::int64_t ms) {
    return window_.WaitForPageOpen(window_.ContentBrowser(), ms);
}

bool CaptureAdapter::ProcessPendingEvents() {
    return window_.Waits().ProcessPendingEvents();
}

void CaptureAdapter::StartPictureViewRefresh() {
    window_.StartPictureViewRefresh();
}

void CaptureAdapter::ReportCapture(const picking::CaptureReport& report) {
    LogCapture(report);
}

bool CaptureAdapter::FindsArea() {
    return window_.OptionStore().Get(BoolKey("自动识别区域"));
}

bool CaptureAdapter::FollowPostPages() {
    return window_.OptionStore().Get(BoolKey("自动翻页"));
}

void CaptureAdapter::ReportNoArea(const std::string& page) {
    qCDebug(logCapture).noquote() << "no area of pictures found on" << QString::fromStdString(page);
    window_.Status()->SetPartText(
        1, Texts::tr("没有找到放图片的区域：%1").arg(QString::fromStdString(page)));
}

void CaptureAdapter::ReportNoAnswer(const std::string& page) {
    qCDebug(logCapture).noquote() << "no answer in time from" << QString::fromStdString(page);
    window_.Status()->SetPartText(
        1, Texts::tr("网页没有及时回应，没有取到它的图片：%1").arg(QString::fromStdString(page)));
}

picking::PictureLinkCheck* CaptureAdapter::PictureLinks() {
    // Created once and kept, so its runner and question counter carry over from one capture to the
    // next.
    if (!links_) links_ = std::make_unique<PictureLinkProbe>(window_);
    return links_.get();
}

// ---- Page list and crawl ----

std::size_t CrawlAdapter::PageRowCount() {
    return static_cast<std::size_t>(window_.Controls().超级列表框2->topLevelItemCount());
}

std::string CrawlAdapter::PageRowText(std::size_t row) {
    return RowBytes(window_.Controls().超级列表框2, row);
}

void CrawlAdapter::ClearPageRows() {
    window_.Controls().超级列表框2->clear();
}

void CrawlAdapter::AppendPageRow(const std::string& address) {
    window_.Controls().超级列表框2->addTopLevelItem(MakeRow(address, {}));
}

std::int64_t CrawlAdapter::PageCount() {
    return text::LeadingInteger(TextOf(window_.Controls().编辑框3), kWindowCodePage);
}

std::string CrawlAdapter::PagePatternText() {
    return TextOf(window_.Controls().编辑框4);
}

std::int64_t CrawlAdapter::PageOpenTimeMs() {
    return picking::PageOpenTime(TextOf(window_.Controls().编辑框8), kWindowCodePage);
}

void CrawlAdapter::SetCrawlEnabled(bool enabled) {
    window_.Controls().按钮10->setEnabled(enabled);
}

void CrawlAdapter::SetCrawlProgressMaximum(int maximum) {
    SetMaximum(window_.Controls().进度条3, maximum);
}

void CrawlAdapter::SetCrawlProgress(int position) {
    window_.Controls().进度条3->setValue(position);
}

void CrawlAdapter::NavigateActiveBrowser(const std::string& address) {
    // Kept in a QPointer so a browser destroyed after navigation is seen as null by WaitForPage
    // rather than left dangling.
    navigated_ = window_.ActiveBrowser();
    if (navigated_) navigated_->Navigate(address);
}

bool CrawlAdapter::Wait(std::int64_t ms) {
    return window_.Waits().Wait(ms);
}

bool CrawlAdapter::WaitForPage(std::int64_t ms) {
    return window_.WaitForPageOpen(navigated_, ms);
}

bool CrawlAdapter::ClickCapture() {
    // Every status other than WindowClosing, including NoAnswer, lets the crawl go on.
    return capture_.OnCaptureClicked().status != picking::CaptureStatus::WindowClosing;
}

bool CrawlAdapter::FollowNextPages() {
    return window_.OptionStore().Get(BoolKey("自动翻页"));
}

std::string CrawlAdapter::ShownPageAddress() {
    WebView* view = window_.ActiveBrowser();
    return view ? PageAddress(*view) : std::string();
}

std::string CrawlAdapter::NextPageAddress() {
    WebView* view = window_.ActiveBrowser();
    return view ? view->NextPageAddress() : std::string();
}

bool CrawlAdapter::PageLoadsMoreByButton() {
    WebView* view = window_.ActiveBrowser();
    return view != nullptr && view->LoadsMoreByButton();
}

picking::PageCapture CrawlAdapter::CapturePage() {
    picking::CaptureOutcome outcome = capture_.OnCaptureClicked();
    picking::PageCapture page;
    // Both flags come from the one status, so at most one of windowClosing and unanswered is set.
    page.windowClosing = outcome.status == picking::CaptureStatus::WindowClosing;
    page.newPictures = outcome.newPictures;
    page.links = std::move(outcome.links);
    page.unanswered = outcome.status == picking::CaptureStatus::NoAnswer;
    return page;
}

void CrawlAdapter::ReportFollowEnd(picking::FollowEnd end, std::size_t pages) {
    window_.Status()->SetPartText(1, FollowEndText(end, pages));
}

QString FollowEndText(picking::FollowEnd end, std::size_t pages) {
    QString why;
    switch (end) {
        case picking::FollowEnd::NoPage:
            // No page returns its own sentence without the page count; every other end fills `why`
            // into the shared sentence.
            return Texts::tr("自动翻页：当前标签页没有打开网页");
        case picking::FollowEnd::NoNextPage:
            why = Texts::tr("没有下一页");
            break;
        case picking::FollowEnd::LoadMore:
            why = Texts::tr("没有下一页，只有“加载更多”按钮");
            break;
        case picking::FollowEnd::OtherSite:
            why = Texts::tr("下一页不在本网站");
            break;
        case picking::FollowEnd::Visited:
            why = Texts::tr("下一页已经抓取过");
            break;
        case picking::FollowEnd::NothingNew:
            why = Texts::tr("页面没有新的图片");
            break;
        case picking::FollowEnd::PageLimit:
            why = Texts::tr("已到页数上限");
            break;
        case picking::FollowEnd::NoAnswer:
            why = Texts::tr("网页没有及时回应");
            break;
        case picking::FollowEnd::PostEnd:
            why = Texts::tr("下一页是另一组图片");
            break;
    }
    // Example: Visited after 3 pages fills 3 and "下一页已经抓取过" into the two placeholders.
    return Texts::tr("自动翻页结束：共 %1 页（%2）").arg(pages).arg(why);
}

// ---- Checklist ----

std::size_t ChecklistAdapter::RowCount() {
    // rows_ is a QPointer, so once the model is gone the checklist reads as empty and changes are
    // ignored.
    return rows_ ? rows_->Rows() : 0;
}

bool ChecklistAdapter::IsRowChecked(std::size_t row) {
    return rows_ && rows_->IsChecked(row);
}

void ChecklistAdapter::SetRowChecked(std::size_t row, bool checked) {
    if (rows_) rows_->SetChecked(row, checked);
}

std::string ChecklistAdapter::RowAddress(std::size_t row) {
    return rows_ ? std::string(rows_->Address(row)) : std::string();
}

void ChecklistAdapter::ReplaceRows(picking::ChecklistTable rows) {
    if (rows_) rows_->ReplaceRows(std::move(rows));
}

void ChecklistAdapter::SetCounts(pictures::PictureCounts counts) {
    // The label is written whether or not the model still exists.
    label_.Write(counts);
}

void ChecklistAdapter::InvertChecks() {
    if (rows_) rows_->InvertChecks();
}

// ---- Download ----

std::int64_t DownloadAdapter::DelayMs() {
    // 编辑框9, as the GUI thread last published it.
    return text::LeadingInteger(window_.PublishedDelayText(), kWindowCodePage);
}

std::string DownloadAdapter::CurrentPageAddress() {
    // Like DelayMs, this reads a value the GUI thread published, never the browser itself.
    return window_.PublishedPageAddress();
}

void DownloadAdapter::ShowProgress() {
    // The window is captured by reference; the lambda runs later on the GUI thread, which owns the
    // bar.
    window_.PostToGui([&window = window_] {
        QProgressBar* bar = window.Controls().进度条1;
        bar->setValue(0);
        bar->raise();  // it stands where the count label is
        AdaptedWindow::SetShown(bar, true);
    });
}

void DownloadAdapter::SetProgressMaximum(std::size_t maximum) {
    window_.PostToGui([&window = window_, maximum] {
        // ClampToInt limits a size_t count to what the bar's int range can hold.
        SetMaximum(window.Controls().进度条1, text::ClampToInt(maximum));
    });
}

void DownloadAdapter::SetProgressPosition(std::size_t position) {
    window_.PostToGui([&window = window_, position] {
        window.Controls().进度条1->setValue(text::ClampToInt(position));
    });
}

void DownloadAdapter::HideProgress() {
    window_.PostToGui(
        [&window = window_] { AdaptedWindow::SetShown(window.Controls().进度条1, false); });
}

void DownloadAdapter::OpenFolder(const std::string& path) {
    window_.PostToGui(
        [&window = window_, folder = QString::fromStdString(path)] { window.OpenFolder(folder); });
}

void DownloadAdapter::RefreshPictureView() {
    window_.StartPictureViewRefresh();
}

download::Parallelism ParallelismOf(const Options& options) {
    // Read from the options at each call, so a run started later sees changed limits.
    download::Parallelism parallelism;
    parallelism.total = static_cast<int>(options.Get(IntKey("同时下载数")));
    parallelism.perHost = static_cast<int>(options.Get(IntKey("每个网站最多")));
    return parallelism;
}

void DownloadAdapter::ReportPicture(const download::PictureReport& report) {
    // Logged on the calling thread; only the checklist update is queued to the GUI thread.
    LogPicture(report);
    window_.PostToGui(
        [&window = window_, address = report.recordAddress, reason = FailureReason(report)] {
            // The model is looked up when the lambda runs, and a list without one gets no failure
            // mark.
            if (ChecklistModel* rows = ChecklistModelOf(window.Controls().超级列表框1))
                rows->SetFailure(address, reason);
        });
}

download::RunChoices RunChoicesOf(const Options& options) {
    download::RunChoices choices;
    choices.extensionFromContent = options.Get(BoolKey("按内容定扩展名"));
    choices.skipSaved = options.Get(BoolKey("跳过已下载过的图片"));
    choices.retries = static_cast<int>(options.Get(IntKey("失败重试次数")));
    choices.limitOnlyStalls = options.Get(BoolKey("超时只算停顿"));
    choices.nameTemplate = options.Get(TextKey("文件名模板"));
    choices.recordOrigin = options.Get(BoolKey("记录来源"));
    return choices;
}

void DownloadAdapter::RunFinished(const download::RunReport& report) {
    // The window is told of every run's end, even one whose summary is empty.
    window_.PostToGui([&window = window_, saved = report.saved, failed = report.failed] {
        window.NoteDownloadRunEnded(saved, failed);
    });
    const QString summary = RunSummaryText(report);
    // A run with no failures leaves the status bar as it was.
    if (summary.isEmpty()) return;
    // Stays until the next page status text takes its place.
    window_.PostToGui([&window = window_, summary] { window.Status()->SetPartText(1, summary); });
}

QString RunSummaryText(const download::RunReport& report) {
    // Any failed count above zero gives a summary; zero failures give an empty string.
    if (report.failed == 0) return {};
    return Texts::tr("下载完成：成功 %1 张，失败 %2 张").arg(report.saved).arg(report.failed);
}

}  // namespace vantrel::app
