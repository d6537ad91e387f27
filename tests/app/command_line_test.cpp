#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <string>
#include <vector>

#include "app/application.h"

namespace vantrel::app {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, OneOptionalAddressHelpAndVersion) {
    struct Case {
        std::vector<const char*> arguments;  // after the program's name
        Action action;
        const char* address;  // for Run
        const char* inText;   // a part of the text
    } cases[] = {
        {{}, Action::Run, "", ""},
        {{"http://127.0.0.1:8080/list_1.html"},
         Action::Run,
         "http://127.0.0.1:8080/list_1.html",
         ""},
        // An address that starts like an option, after "--".
        {{"--", "-odd"}, Action::Run, "-odd", ""},
        {{"--help"}, Action::ShowHelp, "", "Usage: vantrel [options] [address]"},
        {{"-h"}, Action::ShowHelp, "", "QT_LOGGING_RULES=\"vantrel.*.debug=true\""},
        // Help and version win over anything else on the line, unknown options included.
        {{"a", "b", "--help"}, Action::ShowHelp, "", "The page the first tab opens."},
        {{"-platform", "offscreen", "-h"}, Action::ShowHelp, "", "--version"},
        {{"--version"}, Action::ShowVersion, "", "vantrel " VANTREL_VERSION "\n"},
        {{"http://a.test/", "-v"}, Action::ShowVersion, "", "vantrel " VANTREL_VERSION},
        {{"http://a.test/", "http://b.test/"}, Action::Fail, "", "Only one start address"},
        {{"--bogus"}, Action::Fail, "", "Unknown option 'bogus'"},
        {{"--bogus"}, Action::Fail, "", "Usage: vantrel [address]"},
    };
    for (const Case& c : cases) {
        QStringList arguments{QStringLiteral("/usr/bin/vantrel")};
        for (const char* a : c.arguments) arguments << QString::fromUtf8(a);
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.startAddress.toStdString(), c.address);
        EXPECT_TRUE(line.text.contains(QString::fromUtf8(c.inText))) << line.text.toStdString();
    }
}

// The desktop finds the launcher entry of the window by its file name, and the window's icon comes
// in every size that the icon theme gets.
TEST(Application, NamesItsDesktopEntryAndCarriesItsIcon) {
    const QString name = QCoreApplication::applicationName();
    ConfigureApplication();
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), VANTREL_APP_ID);
    EXPECT_EQ(QCoreApplication::applicationVersion().toStdString(), VANTREL_VERSION);
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    }
    QCoreApplication::setApplicationName(name);
}

}  // namespace
}  // namespace vantrel::app
