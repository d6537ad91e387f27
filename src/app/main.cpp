// The program: one optional argument, the address the first tab opens.

#include <QApplication>
#include <cstdio>

#include "app/application.h"
#include "app/language.h"
#include "app/main_window.h"
#include "app/profile.h"

int main(int argc, char** argv) {
    vantrel::app::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    vantrel::app::ConfigureApplication();
    // Before any window text is made.
    vantrel::app::ApplyLanguage(vantrel::app::LanguageOf(vantrel::app::Profile::DefaultPath()));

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
