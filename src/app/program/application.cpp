#include "app/program/application.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStyleFactory>

#include "app/core/memory.h"

namespace vantrel::app {

void PrepareWebEngineProcess() {
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    LimitHeapArenas();
}

void ConfigureApplication() {
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    // Ties the window to its launcher entry (Wayland's app id, the task bar's icon and grouping).
    QGuiApplication::setDesktopFileName(QStringLiteral(VANTREL_APP_ID));
    // Every size built in, so that no size is scaled from another.
    QIcon icon;
    const QDir icons(QStringLiteral(":/icons"));
    for (const QString& name : icons.entryList(QDir::Files)) icon.addFile(icons.filePath(name));
    QApplication::setWindowIcon(icon);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

}  // namespace vantrel::app
