/*
 * Checks where the settings folder resolves: a table of UserFolderInputs goes through HomeFolder,
 * ConfigHome and ProgramConfigFolder, and a second test sets the real environment and calls the
 * overload without arguments. Relative XDG_CONFIG_HOME values are ignored, HOME takes precedence
 * over the account entry, and "./.config" is used only when no home is known at all.
 */
#include "text/config_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "support/scoped_env.h"

namespace vantrel::text {
namespace {

// The settings file and the cookie file both live in ProgramConfigFolder, so one table covers
// where either of them goes.
TEST(ConfigFolder, FollowsTheXdgRules) {
    struct Case {
        const char* what;
        // Judging by the cases, the inputs are XDG_CONFIG_HOME, HOME and the account's home entry,
        // in that order.
        UserFolderInputs in;
        std::string home;
        std::string config;
    };
    const Case cases[] = {
        {"absolute XDG_CONFIG_HOME", {"/xdg/conf", "/home/u", ""}, "/home/u", "/xdg/conf"},
        {"XDG_CONFIG_HOME unset", {"", "/home/u", ""}, "/home/u", "/home/u/.config"},
        {"relative XDG_CONFIG_HOME is ignored",
         {"conf", "/home/u", ""},
         "/home/u",
         "/home/u/.config"},
        {"XDG_CONFIG_HOME of a dot is relative too",
         {"./conf", "/home/u", ""},
         "/home/u",
         "/home/u/.config"},
        {"HOME wins over the account entry",
         {"", "/home/u", "/home/account"},
         "/home/u",
         "/home/u/.config"},
        {"HOME unset: the account entry",
         {"", "", "/home/account"},
         "/home/account",
         "/home/account/.config"},
        {"HOME unset, absolute XDG_CONFIG_HOME",
         {"/xdg", "", "/home/account"},
         "/home/account",
         "/xdg"},
        {"HOME unset, relative XDG_CONFIG_HOME",
         {"conf", "", "/home/account"},
         "/home/account",
         "/home/account/.config"},
        {"no home known at all", {"", "", ""}, "", "./.config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HomeFolder(c.in), c.home);
        EXPECT_EQ(ConfigHome(c.in), c.config);
        // In every case the program folder is the config home followed by "/vantrel".
        EXPECT_EQ(ProgramConfigFolder(c.in), c.config + "/vantrel");
    }
}

TEST(ConfigFolder, ReadsTheEnvironment) {
    const testing::ScopedEnv restore({"XDG_CONFIG_HOME", "HOME"});

    // A relative XDG_CONFIG_HOME is passed over, so the result falls back to HOME plus "/.config".
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(ProgramConfigFolder(), "/home/someone/.config/vantrel");
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-here", 1);
    EXPECT_EQ(ProgramConfigFolder(), "/tmp/xdg-here/vantrel");
    // Without HOME the account entry stands in; the folder never lands in the working folder
    // while an entry exists.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // The account entry is read from the running user; when it is empty the check is skipped,
    // since the folder would then fall back to "./.config".
    const UserFolderInputs in = CurrentUserFolderInputs();
    if (!in.accountHome.empty()) {
        EXPECT_EQ(ProgramConfigFolder(), in.accountHome + "/.config/vantrel");
    }
}

}  // namespace
}  // namespace vantrel::text
