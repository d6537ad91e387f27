// The program: one optional argument, the address the first tab opens.

#include <unistd.h>

#include <QApplication>
#include <QStyleFactory>
#include <cstdio>

#include "app/main_window.h"

int main(int argc, char** argv) {
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QStringList args = QApplication::arguments();
    if (args.size() > 2) {
        std::fprintf(stderr, "usage: vantrel [start-address]\n");
        return 2;
    }
    vantrel::app::MainWindowOptions options;
    if (args.size() == 2) options.startAddress = args[1].toStdString();
    vantrel::app::MainWindow window(options);
    window.show();
    return QApplication::exec();
}
