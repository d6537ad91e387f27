// Drives the window through the first steps of a job on the demo gallery, for the README's
// screenshot: the list area is marked with the picker by a real mouse move and click, then the
// capture runs with content pages followed. Once the checklist shows the pictures it prints
// "ready" and keeps the window open until it is killed.
//   vantrel_demo_shot <first-list-page-address> <settings-file> <download-root>
// The settings file should hold the content point of the demo (编辑框7).

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "app/application.h"
#include "app/browser_session.h"
#include "app/language.h"
#include "app/main_window.h"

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

    // (&3)保存选择区域: the list's thumbnails and every content page's picture.
    window.Controls().按钮8->click();
    const QAbstractItemModel* list = window.Controls().超级列表框1->model();
    if (!QTest::qWaitFor([&] { return list->rowCount() >= 6; }, 30000)) {
        return Fail("the capture listed no pictures");
    }
    // Leave the pointer off the page, so no link shows in the status bar.
    QTest::mouseMove(target, QPoint(700, 600));
    QTest::qWait(500);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    vantrel::app::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    vantrel::app::ConfigureApplication();
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr,
                     "usage: vantrel_demo_shot <list-page-address> <settings-file> "
                     "<download-root>\n");
        return 2;
    }

    vantrel::app::BrowserSession session;
    vantrel::app::MainWindowOptions options;
    options.session = &session;
    options.startAddress = args[1].toStdString();
    options.settingsFile = args[2].toStdString();
    options.downloadRoot = args[3].toStdString();
    // The window speaks the language of its settings file, as the program does.
    vantrel::app::ApplyLanguage(vantrel::app::LanguageOf(options.settingsFile));
    options.openFolder = [](const QString&) {};
    vantrel::app::MainWindow window(options);
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        if (!Drive(window)) return;
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
