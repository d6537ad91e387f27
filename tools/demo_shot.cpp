// Drives the window through the first steps of a job on the demo gallery, for the README's
// screenshot: the list area is marked with the picker by a real mouse move and click, then the
// capture runs with content pages followed. Once the checklist shows the pictures it prints
// "ready" and keeps the window open until it is killed.
//   vantrel_demo_shot <first-list-page-address> <settings-file> <download-root>
// The settings file should hold the content point of the demo (编辑框7).
// With --options-page instead of an address, the window shows its start page and the options
// page "选项" is clicked to the front, for a picture of the options. With --options-dialog, the
// button "在窗口中打开…" of that page is clicked as well, and "ready" is followed by the dialog's
// place on the screen (WxH+X+Y), for a picture of the dialog.
// With --job before the address, the capture is followed by a click on "开始下载图片"; once the
// download has ended the driver prints the picture count and the status bar's text and quits,
// so that a script can look at what the real window saved (scripts/demo-job).

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "app/base/language.h"
#include "app/browser/browser_session.h"
#include "app/program/application.h"
#include "app/window/checklist_view.h"
#include "app/window/main_window.h"

namespace {

bool Fail(const char* what) {
    std::fprintf(stderr, "vantrel_demo_shot: %s\n", what);
    QApplication::exit(1);
    return false;
}

bool Drive(vantrel::app::MainWindow& window) {
    using vantrel::app::WebView;
    WebView* view = window.ActiveBrowser();
    if (!QTest::qWaitFor([&] { return view->url().isValid() && !view->title().isEmpty(); },
                         30000)) {
        return Fail("the first list page did not load");
    }
    window.Controls().编辑框8->setText(QStringLiteral("1000"));
    window.Controls().选择框3->setChecked(true);

    // (&2)选择列表, then point at the list area beside its thumbnails and click.
    window.Controls().按钮7->click();
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseMove(target, QPoint(420, 250));
    QTest::mouseMove(target, QPoint(500, 300));
    QTest::qWait(300);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(500, 300));
    if (!QTest::qWaitFor([&] { return view->ElementById("xxyy") != 0; }, 10000)) {
        return Fail("the picker took no point");
    }

    // (&3)保存选择区域: the list's thumbnails and every content page's picture; with the area
    // found by the program, only the content pages' pictures.
    window.Controls().按钮8->click();
    const QAbstractItemModel* list = window.Controls().超级列表框1->model();
    const int rows = window.OptionStore().Get(vantrel::app::BoolKey("自动识别区域")) ? 3 : 6;
    if (!QTest::qWaitFor([&] { return list->rowCount() >= rows; }, 30000)) {
        return Fail("the capture listed no pictures");
    }
    // Leave the pointer off the page, so no link shows in the status bar.
    QTest::mouseMove(target, QPoint(700, 600));
    QTest::qWait(500);
    return true;
}

// Counts the times a widget is hidden: a download shows its progress bar while it runs, and a
// quick one may show and hide it between two looks.
class HideCounter : public QObject {
  public:
    explicit HideCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int hides = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) ++hides;
        return QObject::eventFilter(watched, event);
    }
};

// Clicks "开始下载图片" and waits for the download to end.
bool Download(vantrel::app::MainWindow& window) {
    const vantrel::app::WindowControls& ui = window.Controls();
    auto* counter = new HideCounter(ui.进度条1);
    ui.按钮6->click();
    if (!QTest::qWaitFor([&] { return counter->hides > 0; }, 120000)) {
        return Fail("the download did not end");
    }
    QTest::qWait(300);  // the count label and the summary come in queued calls
    std::printf("count: %s\nstatus: %s\n", qUtf8Printable(ui.标签7->text()),
                qUtf8Printable(window.Status()->PartText(1)));
    return true;
}

// Clicks the tab "选项" of the upper tab group, as a user would.
bool ShowOptionsPage(vantrel::app::MainWindow& window) {
    // The start page beside it, once it is there; the options are taken without it otherwise.
    const QString preparing = window.Tabs()->tabText(0);
    if (!QTest::qWaitFor([&] { return window.Tabs()->tabText(0) != preparing; }, 20000))
        std::fprintf(stderr, "vantrel_demo_shot: the start page did not come\n");
    QTabBar* bar = window.Controls().选择夹2->Bar();
    if (!bar || bar->count() < 4) return Fail("the options page has no tab");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    if (window.Controls().选择夹2->CurrentPage() != 3) return Fail("the options page did not open");
    QTest::qWait(500);
    return true;
}

// Opens the options dialog from the page and says where it stands.
bool ShowOptionsDialog(vantrel::app::MainWindow& window) {
    if (!ShowOptionsPage(window)) return false;
    auto* open =
        window.Controls().选择夹2->Page(3)->findChild<QPushButton*>(QStringLiteral("在窗口中打开"));
    if (!open) return Fail("the options page has no button for the dialog");
    QTest::mouseClick(open, Qt::LeftButton);
    QWidget* dialog = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                dialog = window.findChild<QWidget*>(QStringLiteral("选项窗口"));
                return dialog && dialog->isVisible();
            },
            10000)) {
        return Fail("the options dialog did not open");
    }
    dialog->move(window.pos() + QPoint(40, 40));
    QTest::qWait(800);
    const QRect frame = dialog->frameGeometry();
    std::printf("ready %dx%d+%d+%d\n", frame.width(), frame.height(), frame.x(), frame.y());
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    vantrel::app::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    vantrel::app::ConfigureApplication();
    QStringList args = QApplication::arguments();
    const bool job = args.size() > 1 && args[1] == QLatin1String("--job");
    if (job) args.removeAt(1);
    if (args.size() != 4) {
        std::fprintf(stderr,
                     "usage: vantrel_demo_shot [--job] "
                     "<list-page-address>|--options-page|--options-dialog "
                     "<settings-file> <download-root>\n");
        return 2;
    }

    vantrel::app::BrowserSession session;
    vantrel::app::MainWindowOptions options;
    options.session = &session;
    const bool optionsDialog = args[1] == QLatin1String("--options-dialog");
    const bool optionsPage = optionsDialog || args[1] == QLatin1String("--options-page");
    if (!optionsPage) options.startAddress = args[1].toStdString();
    options.settingsFile = args[2].toStdString();
    options.downloadRoot = args[3].toStdString();
    // The window speaks the language of its settings file, as the program does.
    vantrel::app::ApplyLanguage(vantrel::app::LanguageOf(options.settingsFile));
    options.openFolder = [](const QString&) {};
    vantrel::app::MainWindow window(options);
    window.show();
    QTimer::singleShot(0, &window, [&window, optionsPage, optionsDialog, job] {
        if (optionsDialog) {
            ShowOptionsDialog(window);
            return;
        }
        if (!(optionsPage ? ShowOptionsPage(window) : Drive(window))) return;
        if (job) {
            if (Download(window)) QApplication::exit(0);
            return;
        }
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
