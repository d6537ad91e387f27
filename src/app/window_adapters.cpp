/*
 * Implements the adapters through which the picking, crawl, checklist and download logic reach the
 * main window without touching widgets directly. CaptureAdapter and CrawlAdapter read and change
 * controls straight through window_.Controls(). DownloadAdapter reads only values the window has
 * published and its option store, and makes every widget change inside a closure handed to
 * PostToGui. Rows in the page list and the checklist keep the exact bytes they were built from
 * under kBytesRole, so what the logic appends is what it later reads back.
 */
#include "app/window_adapters.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

#include "app/main_window.h"
#include "text/clamp.h"

namespace vantrel::app {
namespace {

// The exact bytes a row was built from; the shown text may have lost some in decoding.
constexpr int kBytesRole = Qt::UserRole;

// List mode maps to 编辑框6 and every other mode to 编辑框7, the same split as page 0 and page 1 in
// ShowPointTab.
QLineEdit* PointBox(const WindowControls& ui, picking::PickMode mode) {
    return mode == picking::PickMode::List ? ui.编辑框6 : ui.编辑框7;
}

// A null box reads as empty. Otherwise the text comes back as UTF-8.
std::string TextOf(QLineEdit* box) {
    return box ? box->text().toStdString() : std::string();
}

// Qt draws a bar whose maximum is 0 as a busy indicator that never stops; an empty walk or run
// shows an empty bar instead.
void SetMaximum(QProgressBar* bar, int maximum) {
    // For example, a maximum of 0 becomes the range 0..1 at value 0, which draws an empty bar. A
    // maximum of 40 stays 0..40.
    bar->setRange(0, std::max(maximum, 1));
    bar->setValue(0);
}

// The first column gets both the decoded text and the raw bytes. The second column is set only
// when there is text for it, so page rows stay one column.
QTreeWidgetItem* MakeRow(const std::string& first, const std::string& second) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(first));
    item->setData(0, kBytesRole, QByteArray::fromStdString(first));
    if (!second.empty()) item->setText(1, QString::fromStdString(second));
    return item;
}

std::string RowBytes(QTreeWidget* list, std::size_t row) {
    // A null list or a row past the end yields an empty string instead of a null item.
    if (!list || row >= static_cast<std::size_t>(list->topLevelItemCount())) return {};
    const QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(row));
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
    // The box text is parsed with the window's code page. An empty or missing box reaches the
    // parser as an empty string.
    return picking::ParseSelectionPoint(TextOf(PointBox(window_.Controls(), mode)),
                                        kWindowCodePage);
}

void CaptureAdapter::SetPointText(picking::PickMode mode, const std::string& text) {
    // The box's change handler stores the point in img.ini, also when the text stays the same.
    window_.SetTextRaisingChange(PointBox(window_.Controls(), mode), QString::fromStdString(text));
}

std::int64_t CaptureAdapter::PageOpenTimeMs() {
    // Crawl reads the same box through the same parser, so capture and crawl always agree on the
    // wait.
    return picking::PageOpenTime(TextOf(window_.Controls().编辑框8), kWindowCodePage);
}

bool CaptureAdapter::FollowContentPages() {
    return window_.Controls().选择框3->isChecked();
}

void CaptureAdapter::ShowPointTab(picking::PickMode mode) {
    // Index 0 is the list-point page and index 1 the content-point page, as BuildLeftPanel lays
    // them out.
    window_.Controls().选择夹4->SetCurrentPage(mode == picking::PickMode::List ? 0 : 1);
}

void CaptureAdapter::SetActiveBrowserVisible(bool visible) {
    // When there is no active browser, nothing happens.
    if (WebView* view = window_.ActiveBrowser()) MainWindow::SetShown(view, visible);
}

void CaptureAdapter::SetContentBrowserVisible(bool visible) {
    MainWindow::SetShown(window_.ContentBrowser(), visible);
}

void CaptureAdapter::ShowWalkProgress(int maximum) {
    QProgressBar* bar = window_.Controls().进度条2;
    SetMaximum(bar, maximum);
    // The range is reset before the bar is shown, so it never appears with an earlier walk's
    // position.
    MainWindow::SetShown(bar, true);
}

void CaptureAdapter::SetWalkProgress(int position) {
    window_.Controls().进度条2->setValue(position);
}

void CaptureAdapter::SetCaptureEnabled(bool enabled) {
    window_.Controls().按钮8->setEnabled(enabled);
}

bool CaptureAdapter::ShowMessage(std::string_view title, std::string_view text) {
    // string_view may not end in a NUL, so its length is passed explicitly.
    return window_.ShowInfoMessage(QString::fromUtf8(title.data(), static_cast<int>(title.size())),
                                   QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

bool CaptureAdapter::Wait(std::int64_t ms) {
    return window_.Waits().Wait(ms);
}

bool CaptureAdapter::ProcessPendingEvents() {
    return window_.Waits().ProcessPendingEvents();
}

void CaptureAdapter::StartPictureViewRefresh() {
    window_.StartPictureViewRefresh();
}

// ---- Page list and crawl ----

std::size_t CrawlAdapter::PageRowCount() {
    // The widget's own row count is the only record of the page list.
    return static_cast<std::size_t>(window_.Controls().超级列表框2->topLevelItemCount());
}

std::string CrawlAdapter::PageRowText(std::size_t row) {
    return RowBytes(window_.Controls().超级列表框2, row);
}

void CrawlAdapter::ClearPageRows() {
    window_.Controls().超级列表框2->clear();
}

void CrawlAdapter::AppendPageRow(const std::string& address) {
    // The address goes in as bytes and is read back unchanged by PageRowText.
    window_.Controls().超级列表框2->addTopLevelItem(MakeRow(address, {}));
}

std::int64_t CrawlAdapter::PageCount() {
    // Only the leading integer of the page-count box counts. Any text after the digits is ignored.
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
    if (WebView* view = window_.ActiveBrowser()) view->Navigate(address);
}

bool CrawlAdapter::Wait(std::int64_t ms) {
    return window_.Waits().Wait(ms);
}

bool CrawlAdapter::ClickCapture() {
    // Runs the same capture as the capture button. Only a closing window returns false; any other
    // status lets the crawl go on.
    return capture_.OnCaptureClicked().status != picking::CaptureStatus::WindowClosing;
}

// ---- Checklist ----

std::size_t ChecklistAdapter::RowCount() {
    // With no list every row count is 0, so the bounds checks below also guard against a null
    // list.
    return list_ ? static_cast<std::size_t>(list_->topLevelItemCount()) : 0;
}

bool ChecklistAdapter::IsRowChecked(std::size_t row) {
    if (row >= RowCount()) return false;
    return list_->topLevelItem(static_cast<int>(row))->checkState(0) == Qt::Checked;
}

void ChecklistAdapter::SetRowChecked(std::size_t row, bool checked) {
    if (row >= RowCount()) return;
    list_->topLevelItem(static_cast<int>(row))
        ->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::string ChecklistAdapter::RowAddress(std::size_t row) {
    return RowBytes(list_, row);
}

// The new rows are built first, then the old ones are cleared and replaced in one step. Every row
// starts checkable and unchecked, whatever the old list held.
void ChecklistAdapter::ReplaceRows(const std::vector<picking::ChecklistRow>& rows) {
    if (!list_) return;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const picking::ChecklistRow& row : rows) {
        QTreeWidgetItem* item = MakeRow(row.address, row.caption);
        // The checkable flag is what lets the user toggle the box that setCheckState shows.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        items.append(item);
    }
    // One repaint for the whole list, however long.
    list_->setUpdatesEnabled(false);
    list_->clear();
    list_->addTopLevelItems(items);
    list_->setUpdatesEnabled(true);
}

void ChecklistAdapter::SetCountText(const std::string& text) {
    // Without a label the text is dropped.
    if (label_) label_->setText(QString::fromStdString(text));
}

// ---- Download ----

std::int64_t DownloadAdapter::DelayMs() {
    // 编辑框9, as the GUI thread last published it.
    return text::LeadingInteger(window_.PublishedDelayText(), kWindowCodePage);
}

std::string DownloadAdapter::CurrentPageAddress() {
    return window_.PublishedPageAddress();
}

void DownloadAdapter::ShowProgress() {
    // The window is captured by reference and the closure runs later on the GUI thread, so window_
    // must outlive every posted call.
    window_.PostToGui([&window = window_] {
        QProgressBar* bar = window.Controls().进度条1;
        bar->setValue(0);
        bar->raise();  // it stands where the count label is
        MainWindow::SetShown(bar, true);
    });
}

void DownloadAdapter::SetProgressMaximum(std::size_t maximum) {
    window_.PostToGui([&window = window_, maximum] {
        // ClampToInt keeps a size_t that exceeds int from wrapping. SetMaximum then turns 0 into
        // an empty bar.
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
        [&window = window_] { MainWindow::SetShown(window.Controls().进度条1, false); });
}

void DownloadAdapter::OpenFolder(const std::string& path) {
    // The path is converted now, on the calling thread, and the closure keeps its own copy.
    window_.PostToGui(
        [&window = window_, folder = QString::fromStdString(path)] { window.OpenFolder(folder); });
}

void DownloadAdapter::RefreshPictureView() {
    window_.StartPictureViewRefresh();
}

download::Parallelism DownloadAdapter::FetchParallelism() {
    // The option store answers from any thread without waiting for the GUI thread.
    const Options& options = window_.OptionStore();
    download::Parallelism parallelism;
    // Both limits are stored as integers in the options and narrowed to int.
    parallelism.total = static_cast<int>(options.Get(IntKey("同时下载数")));
    parallelism.perHost = static_cast<int>(options.Get(IntKey("每个网站最多")));
    return parallelism;
}

}  // namespace vantrel::app
