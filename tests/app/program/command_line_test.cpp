#include "app/program/command_line.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>
#include <QUrl>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/program/application.h"

namespace vantrel::app {
namespace {

using Action = CommandLine::Action;
using testing::LanguageScope;

TEST(CommandLine, AddressesHelpAndVersion) {
    // The command line speaks English in either language of the window.
    const LanguageScope chinese(UiLanguage::Chinese);
    struct Case {
        std::vector<const char*> arguments;  // after the program's name
        Action action;
        const char* addresses;  // for Run, joined by "|"
        const char* inText;     // a part of the text
    } cases[] = {
        {{}, Action::Run, "", ""},
        {{"http://127.0.0.1:8080/list_1.html"},
         Action::Run,
         "http://127.0.0.1:8080/list_1.html",
         ""},
        // An address that starts like an option, after "--".
        {{"--", "-odd"}, Action::Run, "-odd", ""},
        {{"--help"}, Action::ShowHelp, "", "Usage: vantrel [options] [address...]"},
        {{"--help"}, Action::ShowHelp, "", "one tab each"},
        {{"-h"}, Action::ShowHelp, "", "QT_LOGGING_RULES=\"vantrel.*.debug=true\""},
        // Help and version win over anything else on the line, unknown options included.
        {{"a", "b", "--help"}, Action::ShowHelp, "", "local HTML files"},
        {{"-platform", "offscreen", "-h"}, Action::ShowHelp, "", "--version"},
        {{"--version"}, Action::ShowVersion, "", "vantrel " VANTREL_VERSION "\n"},
        {{"http://a.test/", "-v"}, Action::ShowVersion, "", "vantrel " VANTREL_VERSION},
        // Several addresses open one tab each, as a launcher's %U hands them over.
        {{"http://a.test/", "b.html", "--", "-c"}, Action::Run, "http://a.test/|b.html|-c", ""},
        {{"--bogus"}, Action::Fail, "", "Unknown option 'bogus'"},
        {{"--bogus"}, Action::Fail, "", "Usage: vantrel [address...]"},
        {{"--bogus", "-x"}, Action::Fail, "", "Unknown options: bogus, x."},
    };
    for (const Case& c : cases) {
        QStringList arguments{QStringLiteral("/usr/bin/vantrel")};
        for (const char* a : c.arguments) arguments << QString::fromUtf8(a);
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.addresses.join(QLatin1Char('|')).toStdString(), c.addresses);
        EXPECT_TRUE(line.text.contains(QString::fromUtf8(c.inText))) << line.text.toStdString();
    }
}

// A file given by its path opens wherever the program that opens it was started; anything else is
// left to the browser as typed.
TEST(CommandLine, ALocalFileBecomesItsFileAddress) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("sub dir"));
    QFile page(dir.filePath(QStringLiteral("sub dir/图 1.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    const QString url = QUrl::fromLocalFile(page.fileName()).toString(QUrl::FullyEncoded);
    struct Case {
        QString argument;
        QString opened;
    } cases[] = {
        {QStringLiteral("sub dir/图 1.html"), url},
        {page.fileName(), url},
        {QStringLiteral("./sub dir/../sub dir/图 1.html"), url},
        {url, url},
        {QStringLiteral("http://a.test/x.html"), QStringLiteral("http://a.test/x.html")},
        // Not a file here: the browser makes of it what it makes of a typed address.
        {QStringLiteral("missing.html"), QStringLiteral("missing.html")},
        {QStringLiteral("example.com"), QStringLiteral("example.com")},
        {QStringLiteral("sub dir"), QStringLiteral("sub dir")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(OpenableAddress(c.argument, dir.path()).toStdString(), c.opened.toStdString());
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
