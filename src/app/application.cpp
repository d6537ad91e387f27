/*
 * Sets up the process in two steps. PrepareWebEngineProcess runs before the QApplication exists,
 * because Qt reads AA_ShareOpenGLContexts only at that point. ConfigureApplication then names and
 * styles the application.
 */
#include "app/application.h"

#include <unistd.h>

#include <QApplication>
#include <QStyleFactory>

#include "app/memory.h"

namespace vantrel::app {

void PrepareWebEngineProcess() {
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        // A value the user has already set, whatever it is, is left alone.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    LimitHeapArenas();
}

void ConfigureApplication() {
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

}  // namespace vantrel::app
