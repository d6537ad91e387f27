/*
 * Checks BrowserFoldersFor against a table of inputs. Absolute data and cache folders get
 * vantrel/browser appended. Empty or relative folders fall back to .local/share and .cache under
 * the home folder, and an empty home gives paths that start with ".".
 */
#include "app/core/browser_folders.h"

#include <gtest/gtest.h>

namespace vantrel::app {
namespace {

TEST(BrowserFolders, FollowTheXdgRules) {
    struct Case {
        const char* name;
        // The cases give the data folder, the cache folder and the home folder, in that order.
        BrowserFolderInputs in;
        const char* storage;
        const char* cache;
    };
    const Case cases[] = {
        {"variables set",
         {"/data", "/cache", "/home/u"},
         "/data/vantrel/browser",
         "/cache/vantrel/browser"},
        {"variables unset",
         {"", "", "/home/u"},
         "/home/u/.local/share/vantrel/browser",
         "/home/u/.cache/vantrel/browser"},
        {"relative variables are ignored",
         {"data", "./cache", "/home/u"},
         "/home/u/.local/share/vantrel/browser",
         "/home/u/.cache/vantrel/browser"},
        {"no home known",
         {"", "", ""},
         "./.local/share/vantrel/browser",
         "./.cache/vantrel/browser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrowserFolders folders = BrowserFoldersFor(c.in);
        EXPECT_EQ(folders.storage, c.storage);
        EXPECT_EQ(folders.cache, c.cache);
    }
}

}  // namespace
}  // namespace vantrel::app
