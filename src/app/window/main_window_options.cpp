// The options of the main window: the page "选项", the two boxes of the tab "设置" that are kept
// as options, and what the captures and the browsers take from them.

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cstdint>

#include "app/base/language.h"
#include "app/core/page_settle.h"
#include "app/options/name_template_box.h"
#include "app/options/options_page.h"
#include "app/window/main_window.h"
#include "download/history.h"
#include "picking/picture_rules.h"

namespace vantrel::app {

// Builds page 3 of 选择夹2 from the shared options, adds its extra buttons, and binds 编辑框2 and 编辑框5
// to the option keys of the same names. capture_ must already exist, since the picture rules are
// applied to it here at once and again on later changes. The listener's id is kept in
// optionsListener_.
void MainWindow::ConnectOptions() {
    QWidget* optionsContent = BuildOptionsPage(controls_.选择夹2->Page(3), options_);
    AddCommonSitesButton(optionsContent);
    AddClearHistoryButton(optionsContent);
    AddNameTemplateError(optionsContent);
    AddSizeFilterButton(optionsContent);
    BindLineEdit(controls_.编辑框2, options_, "编辑框2");
    BindLineEdit(controls_.编辑框5, options_, "编辑框5");

    // The picture rules come from the two box texts, read as UTF-8, and replace the capture's
    // rules as a whole.
    const auto applyRules = [this] {
        capture_->SetPictureRules(picking::PictureRules(options_->Get(TextKey("编辑框2")),
                                                        options_->Get(TextKey("编辑框5")),
                                                        text::CodePage::Utf8));
    };
    applyRules();
    ApplySerialiseSettings();
    // Each changed key refreshes only what depends on it: the picture rules, the browsers'
    // serialise settings, or the picture-facts options.
    optionsListener_ = options_->AddListener([this, applyRules](std::string_view key) {
        if (key == "编辑框2" || key == "编辑框5") applyRules();
        if (key == "取真实图片地址") ApplySerialiseSettings();
        if (key == "显示图片信息" || key == "最小宽度" || key == "最小高度" || key == "最小字节")
            ApplyPictureFactsOptions();
    });
}

void MainWindow::AddClearHistoryButton(QWidget* content) {
    QPushButton* clear =
        AddOptionsPageButton(content, QStringLiteral("清除下载记录"), Texts::tr("清除下载记录"),
                             Texts::tr("忘记所有下载过的图片地址(选项“跳过已下载过的图片”用到)"),
                             PageButtonPlace::AfterTheRows);
    // AddOptionsPageButton may return null; the page then simply has no such button.
    if (!clear) return;
    connect(clear, &QPushButton::clicked, this, [this] {
        // Clear reports whether it succeeded, and part 1 of the status bar says which.
        const bool cleared = history_->Clear();
        Status()->SetPartText(
            1, cleared ? Texts::tr("下载记录已清除") : Texts::tr("下载记录无法清除"));
    });
}

void MainWindow::AddCommonSitesButton(QWidget* content) {
    QPushButton* button = AddOptionsPageButton(
        content, QStringLiteral("适合大多数网站"), Texts::tr("适合大多数网站"),
        Texts::tr("一次打开真实网站需要的选项：取真实图片地址、网页载入完即取、"
                  "按内容定扩展名、来源网页作Referer、跳过已下载过的图片、"
                  "失败重试 2 次、同时下载 4 张、自动识别区域、自动翻页"),
        PageButtonPlace::Top);  // first on the page, where a new user sees it
    if (!button) return;
    // Sets nine options, one after another, and leaves all other options as they are.
    connect(button, &QPushButton::clicked, this, [this] {
        Options& o = *options_;
        o.Set(BoolKey("取真实图片地址"), true);
        o.Set(BoolKey("网页载入完即取"), true);
        o.Set(BoolKey("按内容定扩展名"), true);
        o.Set(BoolKey("来源网页作Referer"), true);
        o.Set(BoolKey("跳过已下载过的图片"), true);
        o.Set(IntKey("失败重试次数"), 2);
        o.Set(IntKey("同时下载数"), 4);
        o.Set(BoolKey("自动识别区域"), true);
        o.Set(BoolKey("自动翻页"), true);
        Status()->SetPartText(1, Texts::tr("已打开适合大多数网站的选项"));
    });
}

// Only "取真实图片地址" feeds the settings; every other field keeps its default.
SerialiseSettings MainWindow::SerialiseSettingsFromOptions() const {
    SerialiseSettings settings;
    settings.realPictureAddresses = options_->Get(BoolKey("取真实图片地址"));
    return settings;
}

void MainWindow::ApplySerialiseSettings() {
    const SerialiseSettings settings = SerialiseSettingsFromOptions();
    // Every tab's view, the template browser and the content browser get the same settings.
    for (WebView* view : browsers_) view->SetSerialiseSettings(settings);
    controls_.网页框0->SetSerialiseSettings(settings);
    controls_.网页框2->SetSerialiseSettings(settings);
}

// Without "网页载入完即取", the whole time is waited. With it, each pass sleeps only until the deadline
// or the next settle check, whichever comes first. For example, with ms 5000 and a page that
// settles at 1200 ms, the call returns true after about 1200 ms. A wait ended by closing returns
// false.
bool MainWindow::WaitForPageOpen(WebView* view, qint64 ms) {
    if (!options_->Get(BoolKey("网页载入完即取"))) return waits_.Wait(ms);
    // The view may go meanwhile (its tab closed): the rest of the time is waited then.
    const QPointer<WebView> page(view);
    const std::int64_t end = MonotonicMs() + ms;
    for (;;) {
        const std::int64_t now = MonotonicMs();
        if (now >= end) return !IsClosing();
        const PageActivity activity = page ? page->Activity() : PageActivity{};
        if (IsPageSettled(activity, now)) return !IsClosing();
        // Woken right when the quiet time can be over: a crawl waits this on every page.
        if (!waits_.Wait(std::min(end - now, MsUntilSettleCheck(activity, now)))) return false;
    }
}

}  // namespace vantrel::app
