// A whole program around the window, like the real one, for the test that closes the window
// while work is under way: the window is closed during a crawl's page-open wait, or during a
// download that waits on a silent server, and the program must come out of its event loop and
// take the window down promptly. It prints each milestone on a line of its own.
//   app_close_probe crawl <settings-file> <download-root>
//   app_close_probe download <settings-file> <download-root> <picture-address>
// In the third way the pictures are downloaded with the pending pictures kept, and the program
// waits for a signal to end it, as a desktop session's logout does ("downloaded" once the run is
// over):
//   app_close_probe signal <settings-file> <download-root> <pending-file> <page> <picture>...

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/browser/browser_session.h"
#include "app/program/exit_signals.h"
#include "app/window/main_window.h"
#include "pictures/picture_list.h"

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const bool crawl = argc == 4 && std::strcmp(argv[1], "crawl") == 0;
    const bool download = argc == 5 && std::strcmp(argv[1], "download") == 0;
    const bool signal = argc >= 7 && std::strcmp(argv[1], "signal") == 0;
    if (!crawl && !download && !signal) return 2;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    vantrel::app::BrowserSession session;

    vantrel::app::MainWindowOptions options;
    options.settingsFile = argv[2];
    options.downloadRoot = argv[3];
    options.openFolder = [](const QString&) { Say("folder opened"); };
    if (signal) options.savedListFile = argv[4];
    auto window = std::make_unique<vantrel::app::MainWindow>(options);
    vantrel::app::MainWindow* w = window.get();
    w->show();
    vantrel::app::CloseOnExitSignals(w);

    if (signal) {
        w->OptionStore().Set(vantrel::app::BoolKey("启动时恢复待下载图片"), true);
        for (int i = 6; i < argc; ++i) w->Pictures().AppendPicture(argv[i], "", argv[5]);
        QTimer::singleShot(0, w, [w] {
            w->Controls().按钮6->click();
            Say("download started");
            auto* poll = new QTimer(w);
            QObject::connect(poll, &QTimer::timeout, w, [w, poll] {
                if (w->RunningDownloads() != 0) return;
                poll->stop();
                Say("downloaded");
            });
            poll->start(50);
        });
    } else {
        QTimer::singleShot(0, w, [w, crawl, argv] {
            // Closed as by the window's close button, while the work below is under way.
            QTimer::singleShot(1000, w, [w] {
                Say("closing");
                w->close();
            });
            if (crawl) {
                w->Controls().编辑框3->setText(QStringLiteral("3"));
                w->Controls().编辑框4->setText(QStringLiteral("about:blank#{*}"));
                w->Controls().编辑框6->setText(QStringLiteral("1,1,0,0"));
                w->Controls().编辑框8->setText(QStringLiteral("600000"));
                w->Controls().按钮5->click();
                w->Controls().按钮10->click();
                Say("handler returned");
            } else {
                w->Pictures().AppendPicture(argv[4], "slow");
                w->Controls().按钮6->click();
                Say("download started");
            }
        });
    }
    const int rc = QApplication::exec();
    Say("event loop ended");
    window.reset();
    Say("window gone");
    return rc;
}
