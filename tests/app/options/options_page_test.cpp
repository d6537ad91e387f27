// The page "选项": rows built from an option table, stored on every change, scrolling when the
// page is short; in the window, the fourth page of 选择夹2 and the two boxes of "设置" kept under
// section "选项".

#include "app/options/options_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/base/controls.h"
#include "app/window/main_window.h"

namespace vantrel::app {
namespace {

using testing::Q;

constexpr std::string_view kSizes[] = {"原图", "Large", "small"};
constexpr OptionEntry kTable[] = {
    BoolOption("取真实图片地址", "取真实图片地址", false, "tip of the check box"),
    IntOption("安静时间", "网页安静多久算载入完(毫秒)", 300, 0, 60000),
    TextOption("前缀", "文件名前缀", ""),
    FolderOption("保存到", "保存到"),
    ChoiceOption("大小", "图片大小", kSizes, "tip of the list"),
    TextOption("别处", "别处", "").InOwnControl(),
    BoolOption("b2", "第二个开关，标签很长很长很长很长很长很长很长很长很长很长", true),
    BoolOption("b3", "第三个开关", false),
    BoolOption("b4", "第四个开关", false),
    IntOption("n2", "第二个数", 1, 1, 9),
    TextOption("t2", "第二段文字", "x"),
    TextOption("t3", "第三段文字", "y"),
};

class OptionsPageTest : public ::testing::Test {
  protected:
    std::filesystem::path Ini() const { return dir_.path() / "img.ini"; }
    std::string IniText() const {
        std::ifstream in(Ini(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The page inside a tab group of the window definition's size, as in the panel.
    TabGroup* Build(QWidget& host, const std::shared_ptr<Options>& options) {
        host.resize(216, 240);
        auto* group = new TabGroup({Q("常规"), Q("列表"), Q("设置"), Q("选项")}, &host);
        group->setGeometry(8, 16, 200, 216);
        BuildOptionsPage(group->Page(3), options);
        group->SetCurrentPage(3);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return group;
    }

    testing::TempDir dir_;
};

TEST_F(OptionsPageTest, RowsFollowTheTableAndStoreEveryChange) {
    auto options = std::make_shared<Options>(Profile(Ini()), kTable);
    QWidget host;
    TabGroup* group = Build(host, options);
    QWidget* page = group->Page(3);

    auto* check = page->findChild<QCheckBox*>(Q("取真实图片地址"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(page->findChild<QLabel*>(Q("取真实图片地址/label"))->text(), Q("取真实图片地址"));
    EXPECT_EQ(check->toolTip(), Q("tip of the check box"));
    EXPECT_FALSE(check->isChecked());
    EXPECT_TRUE(page->findChild<QCheckBox*>(Q("b2"))->isChecked());
    EXPECT_EQ(page->findChild<QLabel*>(Q("安静时间/label"))->text(),
              Q("网页安静多久算载入完(毫秒)"));
    auto* number = page->findChild<QLineEdit*>(Q("安静时间"));
    auto* prefix = page->findChild<QLineEdit*>(Q("前缀"));
    auto* folder = page->findChild<QLineEdit*>(Q("保存到"));
    ASSERT_NE(number, nullptr);
    ASSERT_NE(prefix, nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_NE(page->findChild<QToolButton*>(Q("保存到/choose")), nullptr);
    EXPECT_EQ(number->text(), Q("300"));
    // An option with a control of its own elsewhere has no row here.
    EXPECT_EQ(page->findChild<QWidget*>(Q("别处")), nullptr);
    EXPECT_EQ(page->findChild<QLabel*>(Q("暂无选项")), nullptr);

    // A click on the label works the box, as on a check box's own text.
    QTest::mouseClick(page->findChild<QLabel*>(Q("取真实图片地址/label")), Qt::LeftButton);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(options->StoredText("取真实图片地址"), "1");
    EXPECT_THAT(IniText(), ::testing::HasSubstr("[选项]\n取真实图片地址=1\n"));
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(options->StoredText("取真实图片地址"), "0");
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(options->StoredText("取真实图片地址"), "1");

    // A number is stored once it is one; what is not a number in range never reaches the store
    // and leaves the box when the user moves on.
    number->setFocus();
    number->selectAll();
    QTest::keyClicks(number, "1500");
    EXPECT_EQ(options->StoredText("安静时间"), "1500");
    QTest::keyClicks(number, "00");  // 15000 is a value, 150000 is out of range
    EXPECT_EQ(options->StoredText("安静时间"), "15000");
    emit number->editingFinished();
    EXPECT_EQ(number->text(), Q("15000"));
    number->setText(Q("abc"));
    emit number->editingFinished();
    EXPECT_EQ(number->text(), Q("15000"));

    prefix->setText(Q(" 前缀 "));
    EXPECT_EQ(options->StoredText("前缀"), " 前缀 ");
    folder->setText(Q("/srv/图片"));
    EXPECT_EQ(options->StoredText("保存到"), "/srv/图片");
    folder->setText(Q("relative"));
    emit folder->editingFinished();
    EXPECT_EQ(folder->text(), Q("/srv/图片"));

    // A choice is a list of the table's choices, spelt as the table spells them.
    auto* sizes = page->findChild<QComboBox*>(Q("大小"));
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(page->findChild<QLabel*>(Q("大小/label"))->text(), Q("图片大小"));
    EXPECT_EQ(sizes->toolTip(), Q("tip of the list"));
    ASSERT_EQ(sizes->count(), 3);
    EXPECT_EQ(sizes->itemText(1), Q("Large"));
    EXPECT_EQ(sizes->currentText(), Q("原图"));
    sizes->setCurrentIndex(2);
    EXPECT_EQ(options->StoredText("大小"), "small");
    EXPECT_THAT(IniText(), ::testing::HasSubstr("大小=small\n"));
    options->SetFromText("大小", "LARGE");
    EXPECT_EQ(sizes->currentText(), Q("Large"));

    // A change made elsewhere shows on the page.
    options->SetFromText("取真实图片地址", "0");
    EXPECT_FALSE(check->isChecked());
    options->SetFromText("安静时间", "42");
    EXPECT_EQ(number->text(), Q("42"));

    // After a restart the page shows what was stored.
    auto reread = std::make_shared<Options>(Profile(Ini()), kTable);
    QWidget host2;
    QWidget* page2 = Build(host2, reread)->Page(3);
    EXPECT_EQ(page2->findChild<QLineEdit*>(Q("安静时间"))->text(), Q("42"));
    EXPECT_EQ(page2->findChild<QLineEdit*>(Q("前缀"))->text(), Q(" 前缀 "));
    EXPECT_EQ(page2->findChild<QLineEdit*>(Q("保存到"))->text(), Q("/srv/图片"));
    EXPECT_EQ(page2->findChild<QComboBox*>(Q("大小"))->currentText(), Q("Large"));
}

TEST_F(OptionsPageTest, AShortPageScrollsAndEveryRowFitsItsWidth) {
    auto options = std::make_shared<Options>(Profile(Ini()), kTable);
    QWidget host;
    TabGroup* group = Build(host, options);
    auto* scroll = group->Page(3)->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QTest::qWait(50);
    // The rows need more than the group's height in the window definition: the page scrolls, up and
    // down only.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    // The rows start below the tab row and stay inside the group.
    const QRect area = scroll->geometry();
    EXPECT_GE(area.top(), group->Bar()->height());
    EXPECT_LE(area.right(), group->width());
    EXPECT_LE(area.bottom(), group->height());
    for (QWidget* row : scroll->widget()->findChildren<QWidget*>()) {
        SCOPED_TRACE(row->objectName().toStdString());
        EXPECT_LE(row->geometry().right(), scroll->viewport()->width());
    }
    // A long label wraps instead of being cut.
    auto* longLabel = group->Page(3)->findChild<QLabel*>(Q("b2/label"));
    ASSERT_NE(longLabel, nullptr);
    EXPECT_GE(longLabel->height(), 2 * longLabel->fontMetrics().height());

    // The last row can be scrolled into view.
    auto* last = group->Page(3)->findChild<QLineEdit*>(Q("t3"));
    scroll->ensureWidgetVisible(last);
    QTest::qWait(20);
    const QPoint lastInViewport = last->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_GE(lastInViewport.y(), 0);
    EXPECT_LE(lastInViewport.y() + last->height(), scroll->viewport()->height());
}

// The names on the page in the order they stand: headings ("分组/...") and the keys of the rows.
std::vector<std::string> PageOrder(QWidget* content) {
    std::vector<std::string> order;
    auto* rows = qobject_cast<QVBoxLayout*>(content->layout());
    for (int i = 0; rows && i < rows->count(); ++i) {
        QWidget* item = rows->itemAt(i)->widget();
        if (!item) continue;
        if (item->objectName().startsWith(Q("分组/"))) {
            order.push_back(item->objectName().toStdString());
            continue;
        }
        for (QWidget* control : item->findChildren<QWidget*>()) {
            if (!control->objectName().isEmpty() && !control->objectName().contains(u'/')) {
                order.push_back(control->objectName().toStdString());
                break;
            }
        }
    }
    return order;
}

TEST_F(OptionsPageTest, HeadingsGroupTheRowsAndTheDialogIsASecondViewOfTheSameTable) {
    constexpr OptionEntry grouped[] = {
        BoolOption("w", "窗口开关", false, "tip w").In(OptionGroup::Window),
        IntOption("d", "下载数", 1, 1, 9, "tip d").In(OptionGroup::Download),
        BoolOption("c", "抓取开关", false, "tip c").In(OptionGroup::Capture),
        TextOption("o", "无组", "", "tip o"),
        IntOption("d2", "下载数二", 2, 1, 9).In(OptionGroup::Download),
        TextOption("own", "别处", "").InOwnControl().In(OptionGroup::Files),
    };
    auto options = std::make_shared<Options>(Profile(Ini()), grouped);
    QWidget host;
    TabGroup* group = Build(host, options);
    QWidget* page = group->Page(3);
    auto* content = page->findChild<QWidget*>(Q("选项内容"));
    ASSERT_NE(content, nullptr);
    // The groups in their order, each row under its own; a group without rows has no heading,
    // and a row without a group comes last.
    EXPECT_THAT(PageOrder(content),
                ::testing::ElementsAre("分组/抓取", "c", "分组/下载方式", "d", "d2", "分组/窗口",
                                       "w", "分组/其他", "o"));

    // The button above the rows opens the dialog, once.
    auto* open = page->findChild<QPushButton*>(Q("在窗口中打开"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_EQ(host.findChildren<QDialog*>(Q("选项窗口")).size(), 1);
    QPointer<QDialog> dialog = host.findChild<QDialog*>(Q("选项窗口"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    EXPECT_GE(dialog->width(), 700);
    EXPECT_GE(dialog->height(), 500);
    std::vector<std::string> boxes;
    for (QGroupBox* box : dialog->findChildren<QGroupBox*>())
        boxes.push_back(box->title().toStdString());
    EXPECT_THAT(boxes, ::testing::ElementsAre("抓取", "下载方式", "窗口", "其他"));
    // Each tip stands beside its option, on the same line.
    for (const char* key : {"w", "d", "c", "o"}) {
        SCOPED_TRACE(key);
        auto* tip = dialog->findChild<QLabel*>(Q(key) + Q("/tip"));
        auto* control = dialog->findChild<QWidget*>(Q(key));
        ASSERT_NE(tip, nullptr);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(tip->text(), Q("tip ") + Q(key));
        EXPECT_TRUE(tip->isVisible());
        const QPoint tipAt = tip->mapTo(dialog, QPoint(0, 0));
        const QPoint controlAt = control->mapTo(dialog, QPoint(0, 0));
        EXPECT_GT(tipAt.x(), controlAt.x() + control->width() / 2);
        EXPECT_LT(std::abs(tipAt.y() - controlAt.y()), 40);
    }

    // A change in either view is the store's, and shows in the other.
    auto* dialogCheck = dialog->findChild<QCheckBox*>(Q("c"));
    auto* pageCheck = page->findChild<QCheckBox*>(Q("c"));
    dialogCheck->click();
    EXPECT_TRUE(pageCheck->isChecked());
    EXPECT_EQ(options->StoredText("c"), "1");
    page->findChild<QLineEdit*>(Q("d"))->setText(Q("5"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(Q("d"))->text(), Q("5"));
    EXPECT_THAT(IniText(), ::testing::HasSubstr("d=5\n"));

    // Closed, the dialog goes; the page and the store go on without it.
    dialog->close();
    testing::RunDeferredDeletes();
    EXPECT_TRUE(dialog.isNull());
    options->SetFromText("d", "7");
    EXPECT_EQ(page->findChild<QLineEdit*>(Q("d"))->text(), Q("7"));
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(host.findChild<QDialog*>(Q("选项窗口"))->findChild<QLineEdit*>(Q("d"))->text(),
              Q("7"));
}

TEST_F(OptionsPageTest, AnEmptyPageSaysSo) {
    constexpr OptionEntry ownOnly[] = {TextOption("x", "x", "").InOwnControl()};
    auto options = std::make_shared<Options>(Profile(Ini()), ownOnly);
    QWidget host;
    TabGroup* group = Build(host, options);
    EXPECT_NE(group->Page(3)->findChild<QLabel*>(Q("暂无选项")), nullptr);
}

class WindowOptionsTest : public ::testing::Test {
  protected:
    std::filesystem::path Ini() const { return dir_.path() / "vantrel" / "img.ini"; }
    std::unique_ptr<MainWindow> Open() {
        MainWindowOptions options;
        options.settingsFile = Ini();
        return std::make_unique<MainWindow>(options);
    }
    std::string IniText() const {
        std::ifstream in(Ini(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    testing::TempDir dir_;
};

TEST_F(WindowOptionsTest, TheTwoBoxesOfSettingsAreKeptUnderOptionsAndComeBack) {
    {
        auto w = Open();
        auto* group = w->Controls().选择夹2;
        ASSERT_EQ(group->PageCount(), 4);
        EXPECT_EQ(group->Bar()->tabText(3), Q("选项"));
        EXPECT_EQ(group->Page(3)->objectName(), Q("选项"));
        EXPECT_NE(group->Page(3)->findChild<QScrollArea*>(), nullptr);
        // The four tabs fit the group side by side.
        EXPECT_LE(group->Bar()->tabRect(3).right(), group->width());

        EXPECT_EQ(IniText(), "[界面]\n编辑框6=\n编辑框7=\n");
        w->Controls().编辑框2->setText(Q("big .PNG"));
        w->Controls().编辑框5->setText(Q(" - 站名"));
        EXPECT_EQ(IniText(),
                  "[界面]\n编辑框6=\n编辑框7=\n[选项]\n编辑框2=big .PNG\n编辑框5=\" - 站名\"\n");
        EXPECT_EQ(w->OptionStore().Get(TextKey("编辑框5")), " - 站名");
    }
    auto w = Open();
    EXPECT_EQ(w->Controls().编辑框2->text(), Q("big .PNG"));
    EXPECT_EQ(w->Controls().编辑框5->text(), Q(" - 站名"));
    // Restoring writes nothing under "选项"; "界面" is written back as before.
    EXPECT_EQ(IniText(),
              "[界面]\n编辑框6=\n编辑框7=\n[选项]\n编辑框2=big .PNG\n编辑框5=\" - 站名\"\n");
    // The boxes stay where the window definition puts them.
    EXPECT_EQ(w->Controls().编辑框2->parentWidget()->objectName(), Q("设置"));
    EXPECT_EQ(w->Controls().编辑框5->geometry(), QRect(12, 94, 176, 24));
}

}  // namespace
}  // namespace vantrel::app
