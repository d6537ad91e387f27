// The options of the main window: the page "选项", the two boxes of the tab "设置" that are kept
// as options, and what the captures take from them.

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/language.h"
#include "app/main_window.h"
#include "app/options_page.h"
#include "download/history.h"
#include "picking/picture_rules.h"

namespace vantrel::app {

void MainWindow::ConnectOptions() {
    AddClearHistoryButton(BuildOptionsPage(controls_.选择夹2->Page(3), options_));
    BindLineEdit(controls_.编辑框2, options_, "编辑框2");
    BindLineEdit(controls_.编辑框5, options_, "编辑框5");

    const auto applyRules = [this] {
        capture_->SetPictureRules(picking::PictureRules(options_->Get(TextKey("编辑框2")),
                                                        options_->Get(TextKey("编辑框5")),
                                                        text::CodePage::Utf8));
    };
    applyRules();
    optionsListener_ = options_->AddListener([applyRules](std::string_view key) {
        if (key == "编辑框2" || key == "编辑框5") applyRules();
    });
}

void MainWindow::AddClearHistoryButton(QWidget* content) {
    auto* rows = content ? qobject_cast<QVBoxLayout*>(content->layout()) : nullptr;
    if (!rows) return;
    auto* clear = new QPushButton(Texts::tr("清除下载记录"), content);
    clear->setObjectName(QStringLiteral("清除下载记录"));
    clear->setToolTip(Texts::tr("忘记所有下载过的图片地址(选项“跳过已下载过的图片”用到)"));
    connect(clear, &QPushButton::clicked, this, [this] {
        const bool cleared = history_->Clear();
        Status()->SetPartText(
            1, cleared ? Texts::tr("下载记录已清除") : Texts::tr("下载记录无法清除"));
    });
    // Above the closing stretch, after the option rows.
    rows->insertWidget(rows->count() - 1, clear, 0, Qt::AlignLeft);
}

}  // namespace vantrel::app
