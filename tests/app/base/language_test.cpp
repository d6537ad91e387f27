// The window in English: with option "界面语言" set, every text the window shows is English, fits
// its control, and Qt's own texts follow; in Chinese, the window definition's texts stay exactly
// as they are and Qt's buttons read 确定.

#include "app/base/language.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/browser/start_page.h"
#include "app/window/core_texts.h"
#include "app/window/main_window.h"
#include "download/download_worker.h"
#include "picking/capture.h"
#include "pictures/picture_list.h"

namespace vantrel::app {
namespace {

using testing::InsideBrowser;
using testing::LanguageScope;
using testing::WaitFor;

using testing::Q;

bool HasCjk(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // CJK punctuation, kana and ideographs, compatibility ideographs, full-width forms.
        if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
            (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

struct ShownText {
    std::string where;
    QString text;
};

// Every text of the window that a user can get to see: captions of controls, tabs and column
// heads, labels, boxes, the current choice of a list and every tool tip, on every page of the
// panel whether it is the one shown or not. Pages inside the browsers are the sites' own.
std::vector<ShownText> WindowTexts(QWidget& window) {
    std::vector<ShownText> texts{{"window title", window.windowTitle()}};
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (InsideBrowser(w)) continue;
        std::string where = w->objectName().toStdString();
        if (where.empty()) where = w->metaObject()->className();
        const auto add = [&](const char* what, const QString& text) {
            if (!text.isEmpty()) texts.push_back({where + " " + what, text});
        };
        add("tool tip", w->toolTip());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add("text", button->text());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            add("text", label->text());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            add("text", edit->text());
            add("placeholder", edit->placeholderText());
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            add("choice", list->currentText());
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i) add("tab", bar->tabText(i));
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            for (int i = 0; header->model() && i < header->count(); ++i) {
                add("column", header->model()->headerData(i, header->orientation()).toString());
            }
        }
    }
    return texts;
}

// Whether a control's text fits the room its style leaves for text (beside a check box's
// indicator, inside a button's frame).
bool TextFits(QWidget* w, const QString& text) {
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    const int needed = w->fontMetrics().horizontalAdvance(plain);
    QStyleOptionButton option;
    option.initFrom(w);
    option.text = text;
    int room = w->contentsRect().width();
    if (qobject_cast<QCheckBox*>(w)) {
        room = w->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, w).width();
    } else if (qobject_cast<QPushButton*>(w)) {
        room = w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, w).width();
    }
    return needed <= room;
}

class LanguageTest : public ::testing::Test {
  protected:
    std::filesystem::path Ini() const { return dir_.path() / "vantrel" / "img.ini"; }
    void WriteIni(const std::string& data) {
        std::filesystem::create_directories(Ini().parent_path());
        std::ofstream(Ini(), std::ios::binary) << data;
    }
    std::unique_ptr<MainWindow> OpenShown() {
        MainWindowOptions options;
        options.settingsFile = Ini();
        auto window = std::make_unique<MainWindow>(options);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    testing::TempDir dir_;
};

TEST_F(LanguageTest, TheOptionChoosesTheLanguageOfTheNextStart) {
    EXPECT_EQ(LanguageOf(Ini()), UiLanguage::Chinese);
    WriteIni("[选项]\n界面语言=english\n");
    EXPECT_EQ(LanguageOf(Ini()), UiLanguage::English);
    WriteIni("[选项]\n界面语言=Klingon\n");
    EXPECT_EQ(LanguageOf(Ini()), UiLanguage::Chinese);

    // The page "选项" offers the choice and stores it.
    WriteIni("");
    auto w = OpenShown();
    auto* choice = w->Controls().选择夹2->Page(3)->findChild<QComboBox*>(Q("界面语言"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->currentText(), Q("中文"));
    choice->setCurrentText(QStringLiteral("English"));
    EXPECT_EQ(Profile(Ini()).Read(Options::kSection, "界面语言"), "English");
    EXPECT_EQ(LanguageOf(Ini()), UiLanguage::English);
    // The window keeps its texts until the next start.
    EXPECT_EQ(w->Controls().按钮4->text(), Q("转到"));
}

TEST_F(LanguageTest, InEnglishEveryTextOfTheWindowIsEnglishAndFitsItsControl) {
    WriteIni("[选项]\n界面语言=English\n");
    const LanguageScope english(LanguageOf(Ini()));
    auto w = OpenShown();
    // The start page's title reaches the tab and the caption.
    ASSERT_TRUE(WaitFor([&] { return w->Tabs()->tabText(0) == Q("Vantrel start page"); }));
    EXPECT_EQ(w->windowTitle(), Q("Vantrel Picture Downloader - Vantrel start page"));
    w->Pictures().AppendPicture("http://127.0.0.1/a.jpg", "a");
    w->Pictures().UpdatePictureCount();
    // The count is written once control is back in the event loop.
    EXPECT_TRUE(WaitFor([&] {
        return w->Controls().标签7->text() == Q("Pictures: 1, pending: 1");
    })) << w->Controls().标签7->text().toStdString();

    const std::vector<ShownText> texts = WindowTexts(*w);
    // Every control of the panel and the tool row was seen, tool tips of the options included.
    EXPECT_GT(texts.size(), 40u);
    for (const ShownText& shown : texts) {
        EXPECT_FALSE(HasCjk(shown.text)) << shown.where << ": " << shown.text.toStdString();
    }
    EXPECT_EQ(w->Controls().按钮4->text(), Q("Go"));
    EXPECT_EQ(w->Controls().选择夹2->Bar()->tabText(3), Q("Opts"));
    // The pages keep the window definition's names.
    EXPECT_EQ(w->Controls().选择夹2->Page(0)->objectName(), Q("常规"));

    // English texts are longer; each must still fit its control as the window definition sizes it.
    for (QWidget* control : w->findChildren<QWidget*>()) {
        if (InsideBrowser(control) || control->objectName().isEmpty()) continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(control); label && !label->wordWrap()) {
            text = label->text();
        }
        if (text.isEmpty()) continue;
        EXPECT_TRUE(TextFits(control, text))
            << control->objectName().toStdString() << ": " << text.toStdString();
    }
    for (TabGroup* group : {w->Controls().选择夹2, w->Controls().选择夹3, w->Controls().选择夹4}) {
        const QTabBar* bar = group->Bar();
        EXPECT_LE(bar->tabRect(bar->count() - 1).right(), group->width())
            << group->objectName().toStdString();
    }

    // The start page is English as well, and names the buttons as they read.
    WebView* view = w->ActiveBrowser();
    const QString page = view->Evaluate(QStringLiteral("document.body.innerText")).toString();
    EXPECT_FALSE(HasCjk(page)) << page.toStdString();
    EXPECT_TRUE(page.contains(Q("“Go”")));
    EXPECT_TRUE(page.contains(Q("“(1) Content”")));
    EXPECT_TRUE(page.contains(Q("“Start download”")));
    EXPECT_EQ(view->Evaluate(QStringLiteral("document.documentElement.lang")).toString(), Q("en"));

    // Messages of the capture, and Qt's own buttons.
    EXPECT_EQ(CoreText(picking::kMessageTitle), Q("Information:"));
    EXPECT_FALSE(HasCjk(CoreText(picking::kNoRegionMessage)));
    EXPECT_FALSE(HasCjk(CoreText(picking::kBadContentPointMessage)));
    // Why a picture was not saved, shown on its row of the checklist.
    for (const download::PictureOutcome outcome :
         {download::PictureOutcome::FolderFailed, download::PictureOutcome::FetchFailed,
          download::PictureOutcome::BadStatus, download::PictureOutcome::Incomplete,
          download::PictureOutcome::EmptyBody, download::PictureOutcome::WebPage,
          download::PictureOutcome::WriteFailed}) {
        download::PictureReport report;
        report.outcome = outcome;
        report.status = 404;
        const QString reason = FailureReason(report);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_FALSE(HasCjk(reason)) << reason.toStdString();
    }
    QMessageBox box(QMessageBox::Information, Q("t"), Q("x"), QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), Q("OK"));
}

TEST_F(LanguageTest, InChineseTheTextsStayAsDesignedAndQtsButtonsReadChinese) {
    const LanguageScope chinese(UiLanguage::Chinese);
    for (const std::string_view text :
         {picking::kMessageTitle, picking::kNoRegionMessage, picking::kBadContentPointMessage}) {
        EXPECT_EQ(CoreText(text).toStdString(), text);
    }
    for (const pictures::PictureCounts counts :
         {pictures::PictureCounts{0, 0}, pictures::PictureCounts{1234, 7}}) {
        EXPECT_EQ(PictureCountLabel(counts).toStdString(), pictures::PictureCountText(counts));
    }
    EXPECT_EQ(CoreText("anything else"), Q("anything else"));
    QMessageBox box(QMessageBox::Information, Q("信息："), Q("x"), QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), Q("确定"));
}

TEST_F(LanguageTest, TheCountsOfTheCoreAreWordedInEnglishWithTheirNumbers) {
    const LanguageScope english(UiLanguage::English);
    EXPECT_EQ(PictureCountLabel({18, 0}), Q("Pictures: 18, pending: 0"));
    EXPECT_EQ(PictureCountLabel({1234, 7}), Q("Pictures: 1234, pending: 7"));
}

}  // namespace
}  // namespace vantrel::app
