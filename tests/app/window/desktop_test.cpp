// The window among the desktop's other programs: addresses it is given open one tab each, dropped
// links open in new tabs or fill the address bar, a screen reader finds a name for every control
// and Tab walks them in order with the focus in sight, and a long job that ends in the background
// is told through the desktop's notification service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/base/language.h"
#include "app/window/checklist_view.h"
#include "app/window/desktop_notice.h"
#include "app/window/main_window.h"

namespace vantrel::app {
namespace {

using testing::InsideBrowser;
using testing::LanguageScope;
using testing::WaitFor;

using testing::Q;

class DesktopTest : public ::testing::Test {
  protected:
    std::filesystem::path Ini() const { return dir_.path() / "vantrel" / "img.ini"; }
    QString Page(const char* name) {
        const std::filesystem::path file = dir_.path() / name;
        std::ofstream(file) << "<title>" << name << "</title><p>" << name << "</p>";
        return QUrl::fromLocalFile(QString::fromStdString(file.string()))
            .toString(QUrl::FullyEncoded);
    }
    std::unique_ptr<MainWindow> Open(MainWindowOptions options = {}) {
        options.settingsFile = Ini();
        auto window = std::make_unique<MainWindow>(options);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    static QString Shown(WebView* view) { return view->url().toString(QUrl::FullyEncoded); }

    testing::TempDir dir_;
};

TEST_F(DesktopTest, EveryAddressGivenOpensInATabOfItsOwn) {
    const QString a = Page("a.html");
    const QString b = Page("b.html");
    const QString c = Page("c.html");
    MainWindowOptions options;
    options.startAddress = a.toStdString();
    options.moreAddresses = {b.toStdString(), c.toStdString()};
    auto w = Open(options);
    ASSERT_EQ(w->BrowserList().size(), 3u);
    EXPECT_EQ(w->Tabs()->count(), 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const QString expected = std::vector<QString>{a, b, c}[i];
        EXPECT_TRUE(WaitFor([&] { return Shown(w->BrowserList()[i]) == expected; }))
            << i << ": " << Shown(w->BrowserList()[i]).toStdString();
    }
    // The last one opened is the one shown.
    EXPECT_EQ(w->ActiveBrowser(), w->BrowserList()[2]);
    EXPECT_EQ(w->Tabs()->SelectedIndex(), 2);
    EXPECT_TRUE(WaitFor([&] { return w->Tabs()->tabText(2) == Q("c.html"); }));

    // What another start hands over comes as new tabs too, and the window to the front.
    w->hide();
    w->OpenHandedAddresses({a});
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->BrowserList().size(), 4u);
    EXPECT_EQ(w->ActiveBrowser(), w->BrowserList()[3]);
    EXPECT_TRUE(WaitFor([&] { return Shown(w->BrowserList()[3]) == a; }));
    w->OpenHandedAddresses({});
    EXPECT_EQ(w->BrowserList().size(), 4u);
}

TEST(DroppedAddresses, LinksAndAddressTextCountAnythingElseDoesNot) {
    struct Case {
        QList<QUrl> urls;
        const char* text;
        QStringList expected;
    } cases[] = {
        {{QUrl(Q("http://a.test/1.html")), QUrl(Q("file:///tmp/x.html"))},
         "",
         {Q("http://a.test/1.html"), Q("file:///tmp/x.html")}},
        {{}, "http://a.test/页", {Q("http://a.test/页")}},
        {{},
         " a.test/list?p=2 \n\nhttps://b.test/\n",
         {Q("a.test/list?p=2"), Q("https://b.test/")}},
        {{}, "a sentence, not an address", {}},
        {{}, "http://a.test/ and more", {}},
        {{}, "word", {}},
        {{}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QMimeData data;
        if (!c.urls.isEmpty()) data.setUrls(c.urls);
        if (*c.text) data.setText(Q(c.text));
        EXPECT_EQ(DroppedAddresses(&data), c.expected);
    }
    EXPECT_TRUE(DroppedAddresses(nullptr).isEmpty());
}

// Sends a drag's entry and, when it is taken, its drop; true when the drag was taken.
bool DropOn(QWidget* target, const QMimeData& data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST_F(DesktopTest, ADroppedLinkOpensInANewTabOrFillsTheAddressBar) {
    const QString a = Page("a.html");
    const QString b = Page("b.html");
    auto w = Open();
    QMimeData links;
    links.setUrls({QUrl(a), QUrl(b)});
    EXPECT_TRUE(DropOn(w.get(), links));
    ASSERT_EQ(w->BrowserList().size(), 3u);
    EXPECT_TRUE(WaitFor([&] { return Shown(w->BrowserList()[1]) == a; }));
    EXPECT_TRUE(WaitFor([&] { return Shown(w->BrowserList()[2]) == b; }));

    // A sentence is refused and opens nothing.
    QMimeData words;
    words.setText(Q("nothing to open here"));
    EXPECT_FALSE(DropOn(w.get(), words));
    EXPECT_EQ(w->BrowserList().size(), 3u);

    // On the address bar, the address takes the bar's place; the tab stays until "转到".
    QLineEdit* bar = w->Controls().编辑框1;
    bar->setText(Q("http://old.test/"));
    QMimeData text;
    text.setText(a);
    EXPECT_TRUE(DropOn(bar, text));
    EXPECT_EQ(bar->text(), a);
    EXPECT_EQ(w->BrowserList().size(), 3u);
    EXPECT_TRUE(DropOn(bar, links));
    EXPECT_EQ(bar->text(), a);
    // Plain words are typed into the bar as any text box takes them.
    bar->clear();
    EXPECT_TRUE(DropOn(bar, words));
    EXPECT_EQ(w->BrowserList().size(), 3u);

    // Over the page, where the engine draws it, a link from another program opens a tab too;
    // text is left to the page.
    WebView* view = w->ActiveBrowser();
    ASSERT_TRUE(WaitFor([&] { return view->focusProxy() != nullptr; }));
    QMimeData one;
    one.setUrls({QUrl(a)});
    EXPECT_TRUE(DropOn(view->focusProxy(), one));
    ASSERT_EQ(w->BrowserList().size(), 4u);
    EXPECT_TRUE(WaitFor([&] { return Shown(w->BrowserList()[3]) == a; }));
    DropOn(w->ActiveBrowser()->focusProxy(), text);
    QTest::qWait(200);
    EXPECT_EQ(w->BrowserList().size(), 4u);
}

QString AccessibleText(QObject* object, QAccessible::Text which) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(which) : QString();
}

// Every control a user can reach with the keyboard or the mouse, outside the pages of the
// browsers, has a name; a tab list has one for every tab; a tip is also the description.
void ExpectEveryControlNamed(MainWindow& w) {
    int seen = 0;
    for (QWidget* control : w.findChildren<QWidget*>()) {
        if (InsideBrowser(control) || control->window() != &w) continue;
        if (!control->toolTip().isEmpty()) {
            EXPECT_EQ(AccessibleText(control, QAccessible::Description), control->toolTip())
                << control->objectName().toStdString();
        }
        if (!(control->focusPolicy() & Qt::TabFocus)) continue;
        ++seen;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(face, nullptr);
        const std::string where =
            control->objectName().toStdString() + " (" + control->metaObject()->className() + ")";
        if (auto* bar = qobject_cast<QTabBar*>(control)) {
            for (int i = 0; i < face->childCount(); ++i) {
                EXPECT_FALSE(face->child(i)->text(QAccessible::Name).isEmpty()) << where << i;
            }
            EXPECT_GT(bar->count(), 0);
            continue;
        }
        EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty()) << where;
    }
    // The tool row, the three pages of the panel, the options and the checklist.
    EXPECT_GT(seen, 35);
}

TEST_F(DesktopTest, EveryControlHasAScreenReadersNameInChineseAndInEnglish) {
    {
        auto w = Open();
        ExpectEveryControlNamed(*w);
        const WindowControls& ui = w->Controls();
        struct Named {
            QWidget* control;
            const char* name;
        } names[] = {
            {ui.编辑框1, "地址"},
            {ui.编辑框3, "共有多少页"},
            {ui.编辑框4, "页面地址{*}号表示页码"},
            {ui.编辑框8, "网页打开时间(根据网速调整)"},
            {ui.编辑框6, "列表位置"},
            {ui.超级列表框1, "图片下载"},
            {ui.超级列表框2, "页面列表"},
            {ui.按钮7, "(2)选择列表"},
        };
        for (const Named& n : names) {
            EXPECT_EQ(AccessibleText(n.control, QAccessible::Name), Q(n.name))
                << n.control->objectName().toStdString();
        }
        // An option's box is named by its label, its description is its tip.
        auto* tries = ui.选择夹2->Page(3)->findChild<QLineEdit*>(Q("失败重试次数"));
        ASSERT_NE(tries, nullptr);
        EXPECT_EQ(AccessibleText(tries, QAccessible::Name), Q("失败重试次数"));
        EXPECT_THAT(AccessibleText(tries, QAccessible::Description).toStdString(),
                    ::testing::HasSubstr("404"));
    }
    const LanguageScope english(UiLanguage::English);
    auto w = Open();
    ExpectEveryControlNamed(*w);
    EXPECT_EQ(AccessibleText(w->Controls().编辑框1, QAccessible::Name), Q("Address"));
    EXPECT_EQ(AccessibleText(w->Controls().超级列表框2, QAccessible::Name), Q("Page list"));
    EXPECT_EQ(AccessibleText(w->Controls().编辑框9, QAccessible::Name),
              w->Controls().标签4->text());
}

TEST_F(DesktopTest, TabWalksThePanelFromTopToBottomThenTheBrowser) {
    auto w = Open();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const WindowControls& ui = w->Controls();
    ui.按钮1->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return ui.按钮1->hasFocus(); }, 5000));
    std::vector<QWidget*> walked;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == ui.按钮1 || now == nullptr) break;
        walked.push_back(now);
    }
    const auto at = [&](const QWidget* control) {
        return std::find(walked.begin(), walked.end(), control) - walked.begin();
    };
    // The page "常规" is the one shown: its controls, then the checklist and the buttons below.
    const std::vector<QWidget*> order = {
        ui.按钮2,   ui.按钮3,   ui.编辑框1,     ui.按钮4, ui.按钮7,  ui.按钮11, ui.按钮8,
        ui.选择框3, ui.编辑框6, ui.超级列表框1, ui.按钮9, ui.按钮12, ui.按钮6};
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]->objectName().toStdString());
        ASSERT_LT(at(order[i]), static_cast<long>(walked.size()));
        if (i > 0) {
            EXPECT_GT(at(order[i]), at(order[i - 1]));
        }
    }
    // The hidden pages' boxes are not in the way.
    EXPECT_EQ(at(ui.编辑框3), static_cast<long>(walked.size()));
    // After the panel, the browser of the shown tab.
    const auto browser = std::find_if(walked.begin(), walked.end(), InsideBrowser);
    ASSERT_NE(browser, walked.end());
    EXPECT_GT(browser - walked.begin(), at(ui.按钮6));
}

// The focused control looks different from itself unfocused.
TEST_F(DesktopTest, TheFocusIsVisible) {
    auto w = Open();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const WindowControls& ui = w->Controls();
    // The focus is drawn for the keyboard's user: once Tab has been pressed in the window.
    ui.按钮1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui.按钮1, Qt::Key_Tab);
    ASSERT_TRUE(w->testAttribute(Qt::WA_KeyboardFocusChange));
    for (QWidget* control :
         std::vector<QWidget*>{ui.按钮7, ui.选择框3, ui.编辑框6, ui.超级列表框1}) {
        SCOPED_TRACE(control->objectName().toStdString());
        ui.按钮2->setFocus(Qt::TabFocusReason);
        QTest::qWait(20);
        const QImage plain = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitFor([&] { return control->hasFocus(); }, 5000));
        QTest::qWait(20);
        EXPECT_NE(control->grab().toImage(), plain);
    }
}

// A notification service of our own on a private bus: it keeps every notice and launcher update.
class FakeNotices : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct Notice {
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    std::vector<Notice> notices;
    std::vector<QVariantMap> launcher;

  public slots:
    uint Notify(const QString& app, uint /*replaces*/, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int /*timeout*/) {
        notices.push_back({app, icon, summary, body, actions, hints});
        return static_cast<uint>(100 + notices.size());
    }
    void Update(const QString& /*app*/, const QVariantMap& properties) {
        launcher.push_back(properties);
    }
};

class NoticeTest : public DesktopTest {
  protected:
    void SetUp() override {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000)) GTEST_SKIP() << "no dbus-daemon here";
        ASSERT_TRUE(WaitFor([&] { return daemon_.canReadLine(); }, 10000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("fake-notices")));
        ASSERT_TRUE(bus_->isConnected());
        ASSERT_TRUE(bus_->registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(bus_->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake_,
                                         QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(
            bus_->connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                          QStringLiteral("Update"), &fake_, SLOT(Update(QString, QVariantMap))));
    }
    void TearDown() override {
        bus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notices"));
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    std::unique_ptr<MainWindow> OpenOnBus() {
        MainWindowOptions options;
        options.noticeBus = address_;
        return Open(options);
    }
    void Click(uint id) {
        QDBusMessage click = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        click << id << QStringLiteral("default");
        bus_->send(click);
    }

    QProcess daemon_;
    QString address_;
    std::unique_ptr<QDBusConnection> bus_;
    FakeNotices fake_;
};

TEST_F(NoticeTest, ALongJobThatEndsInTheBackgroundIsToldAndItsNoticeRaisesTheWindow) {
    auto w = OpenOnBus();
    // Another program's window is the active one.
    QWidget other;
    other.resize(100, 100);
    other.show();
    const auto bringForward = [](QWidget& window) {
        window.activateWindow();
        return WaitFor([&] { return window.isActiveWindow(); }, 10000);
    };
    ASSERT_TRUE(bringForward(other));
    ASSERT_FALSE(w->isActiveWindow());

    const qint64 longJob = MainWindow::kLongJobMs + 1;
    // Off by default: nothing is told.
    w->NoteJobEnded(longJob, Q("summary"));
    QTest::qWait(300);
    EXPECT_TRUE(fake_.notices.empty());

    ASSERT_TRUE(w->OptionStore().Set(BoolKey("完成时通知"), true));
    // A short job is not told, nor a download run whose start was not seen.
    w->NoteJobEnded(MainWindow::kLongJobMs, Q("short"));
    w->NoteDownloadRunEnded(16, 1);
    QTest::qWait(300);
    EXPECT_TRUE(fake_.notices.empty());
    w->NoteJobEnded(longJob, Q("下载完成：成功 16 张，失败 1 张"));
    ASSERT_TRUE(WaitFor([&] { return fake_.notices.size() == 1; }, 10000));
    const FakeNotices::Notice& notice = fake_.notices.back();
    EXPECT_EQ(notice.summary, Q("Vantrel图片批量下载 v1.0"));
    EXPECT_EQ(notice.body, Q("下载完成：成功 16 张，失败 1 张"));
    EXPECT_EQ(notice.icon, QGuiApplication::desktopFileName().isEmpty()
                               ? Q("vantrel")
                               : QGuiApplication::desktopFileName());
    EXPECT_TRUE(notice.actions.contains(Q("default")));

    // Someone else's notice is not ours.
    Click(7);
    QTest::qWait(300);
    EXPECT_TRUE(other.isActiveWindow());
    // A click on ours brings the window forward.
    Click(101);
    EXPECT_TRUE(WaitFor([&] { return w->isActiveWindow(); }, 10000));

    // While the window is the active one, the user sees the end for themselves.
    w->NoteJobEnded(longJob, Q("seen"));
    QTest::qWait(300);
    EXPECT_EQ(fake_.notices.size(), 1u);
}

TEST_F(NoticeTest, ADownloadsProgressShowsOnTheLauncherUntilItEnds) {
    auto w = OpenOnBus();
    QProgressBar* bar = w->Controls().进度条1;
    bar->setMaximum(8);
    bar->setValue(2);
    QTest::qWait(300);
    EXPECT_TRUE(fake_.launcher.empty());  // the option is off

    ASSERT_TRUE(w->OptionStore().Set(BoolKey("完成时通知"), true));
    bar->setValue(4);
    ASSERT_TRUE(WaitFor([&] { return !fake_.launcher.empty(); }, 10000));
    EXPECT_DOUBLE_EQ(fake_.launcher.back().value(Q("progress")).toDouble(), 0.5);
    EXPECT_TRUE(fake_.launcher.back().value(Q("progress-visible")).toBool());
    w->NoteDownloadRunEnded(8, 0);
    ASSERT_TRUE(WaitFor([&] { return fake_.launcher.size() == 2; }, 10000));
    EXPECT_FALSE(fake_.launcher.back().value(Q("progress-visible")).toBool());
}

// Without a bus, or with a bus but no service, nothing fails and nothing waits.
TEST_F(DesktopTest, NoNotificationServiceIsNoError) {
    DesktopNotice none(Q("unix:path=/nonexistent/bus"));
    EXPECT_FALSE(none.HasBus());
    none.Notify(Q("t"), Q("b"));
    none.SetLauncherProgress(0.5);

    const QDBusMessage call = NoticeMessage(Q("title"), Q("body"), Q("app.id"));
    EXPECT_EQ(call.service(), Q("org.freedesktop.Notifications"));
    EXPECT_EQ(call.member(), Q("Notify"));
    ASSERT_EQ(call.arguments().size(), 8);
    EXPECT_EQ(call.arguments()[2].toString(), Q("app.id"));
    EXPECT_EQ(call.arguments()[6].toMap().value(Q("desktop-entry")).toString(), Q("app.id"));
    const QDBusMessage update = LauncherProgressMessage(Q("app.id"), std::nullopt);
    EXPECT_EQ(update.arguments()[0].toString(), Q("application://app.id.desktop"));
}

}  // namespace
}  // namespace vantrel::app

#include "desktop_test.moc"
