// The program: the addresses to open, one tab each. One program runs per user: a later start hands
// its addresses to it and ends.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "app/base/language.h"
#include "app/browser/browser_session.h"
#include "app/core/profile.h"
#include "app/program/application.h"
#include "app/program/command_line.h"
#include "app/program/exit_signals.h"
#include "app/program/single_instance.h"
#include "app/window/main_window.h"

namespace {

// Help and version end the program here; a command line that is wrong ends it with 2.
bool Answered(const vantrel::app::CommandLine& line, int& status) {
    using Action = vantrel::app::CommandLine::Action;
    if (line.action == Action::Run) return false;
    const QByteArray text = line.text.toLocal8Bit();
    std::fputs(text.constData(), line.action == Action::Fail ? stderr : stdout);
    status = line.action == Action::Fail ? 2 : 0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    {
        // Help, version and a line without options need no display: answered before the
        // window's application exists. An unknown option may be one of the toolkit's own
        // (-platform, --style ...), which only the application takes out.
        QStringList raw;
        bool options = false;
        for (int i = 0; i < argc; ++i) {
            raw << QString::fromLocal8Bit(argv[i]);
            options = options || (i > 0 && argv[i][0] == '-');
        }
        const vantrel::app::CommandLine early = vantrel::app::ParseCommandLine(raw);
        const bool mayBeToolkits =
            early.action == vantrel::app::CommandLine::Action::Fail && options;
        if (!mayBeToolkits && Answered(early, status)) return status;
    }

    vantrel::app::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    vantrel::app::ConfigureApplication();
    // Before any window text is made.
    vantrel::app::ApplyLanguage(vantrel::app::LanguageOf(vantrel::app::Profile::DefaultPath()));

    // The toolkit has taken its own options (-platform, -style ...) out by now.
    const vantrel::app::CommandLine line =
        vantrel::app::ParseCommandLine(QApplication::arguments());
    if (Answered(line, status)) return status;
    QStringList addresses;
    for (const QString& address : line.addresses)
        addresses << vantrel::app::OpenableAddress(address, QDir::currentPath());

    // Before the browser's profile is touched: it belongs to the program that runs already.
    vantrel::app::SingleInstance instance;
    switch (instance.Claim(addresses)) {
        case vantrel::app::SingleInstance::Role::HandedOver:
            return 0;
        case vantrel::app::SingleInstance::Role::Unanswered:
            std::fprintf(stderr, "vantrel: %s\n", qUtf8Printable(instance.ErrorText()));
            return 1;
        case vantrel::app::SingleInstance::Role::Unshared:
            std::fprintf(stderr, "vantrel: runs on its own: %s\n",
                         qUtf8Printable(instance.ErrorText()));
            break;
        case vantrel::app::SingleInstance::Role::Primary:
            break;
    }

    // The browser's profile outlives the window and goes before the application object.
    vantrel::app::BrowserSession session;
    vantrel::app::MainWindowOptions options;
    if (!addresses.isEmpty()) options.startAddress = addresses.front().toStdString();
    for (qsizetype i = 1; i < addresses.size(); ++i)
        options.moreAddresses.push_back(addresses[i].toStdString());
    options.session = &session;
    vantrel::app::MainWindow window(options);
    // Later starts' addresses wait in the socket until the event loop runs.
    QObject::connect(&instance, &vantrel::app::SingleInstance::AddressesReceived, &window,
                     &vantrel::app::MainWindow::OpenHandedAddresses);
    window.show();
    vantrel::app::CloseOnExitSignals(&window);
    return QApplication::exec();
}
