// One QApplication for every window test, made offscreen, with Chromium set up to run as root and
// without a GPU, and with the browser's profile folders in a temporary place.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QStyleFactory>
#include <filesystem>
#include <string>

#include "app/base/language.h"
#include "app/browser/browser_session.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::string home =
        (std::filesystem::temp_directory_path() / "vantrel-app-tests-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr) return 1;
    qputenv("XDG_DATA_HOME", (home + "/data").c_str());
    qputenv("XDG_CACHE_HOME", (home + "/cache").c_str());
    qputenv("XDG_CONFIG_HOME", (home + "/config").c_str());
    qputenv("XDG_STATE_HOME", (home + "/state").c_str());

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int rc = 0;
    {
        QApplication app(argc, argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // The language the program starts in, as it does: every test begins in it whatever ran
        // before, and a test that installs another goes back to it (testing::LanguageScope).
        vantrel::app::ApplyLanguage(vantrel::app::UiLanguage::Chinese);
        // The windows' browser session, in the temporary data folder; it outlives every window.
        vantrel::app::BrowserSession session;
        rc = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return rc;
}
