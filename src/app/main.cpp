// The program: one optional argument, the address the first tab opens.

#include <QApplication>
#include <cstdio>

#include "app/application.h"
#include "app/browser_session.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
    vantrel::app::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    vantrel::app::ConfigureApplication();

    const QStringList args = QApplication::arguments();
    if (args.size() > 2) {
        std::fprintf(stderr, "usage: vantrel [start-address]\n");
        return 2;
    }
    // The browser's profile outlives the window and goes before the application object.
    vantrel::app::BrowserSession session;
    vantrel::app::MainWindowOptions options;
    if (args.size() == 2) options.startAddress = args[1].toStdString();
    options.session = &session;
    vantrel::app::MainWindow window(options);
    window.show();
    return QApplication::exec();
}
