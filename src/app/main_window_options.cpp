// The options of the main window: the page "选项", the two boxes of the tab "设置" that are kept
// as options, and what the captures and the browsers take from them.

#include <QLineEdit>

#include "app/main_window.h"
#include "app/options_page.h"
#include "picking/picture_rules.h"

namespace vantrel::app {

void MainWindow::ConnectOptions() {
    BuildOptionsPage(controls_.选择夹2->Page(3), options_);
    BindLineEdit(controls_.编辑框2, options_, "编辑框2");
    BindLineEdit(controls_.编辑框5, options_, "编辑框5");

    const auto applyRules = [this] {
        capture_->SetPictureRules(picking::PictureRules(options_->Get(TextKey("编辑框2")),
                                                        options_->Get(TextKey("编辑框5")),
                                                        text::CodePage::Utf8));
    };
    applyRules();
    ApplySerialiseSettings();
    optionsListener_ = options_->AddListener([this, applyRules](std::string_view key) {
        if (key == "编辑框2" || key == "编辑框5") applyRules();
        if (key == "取真实图片地址") ApplySerialiseSettings();
    });
}

SerialiseSettings MainWindow::SerialiseSettingsFromOptions() const {
    SerialiseSettings settings;
    settings.realPictureAddresses = options_->Get(BoolKey("取真实图片地址"));
    return settings;
}

void MainWindow::ApplySerialiseSettings() {
    const SerialiseSettings settings = SerialiseSettingsFromOptions();
    for (WebView* view : browsers_) view->SetSerialiseSettings(settings);
    controls_.网页框0->SetSerialiseSettings(settings);
    controls_.网页框2->SetSerialiseSettings(settings);
}

}  // namespace vantrel::app
