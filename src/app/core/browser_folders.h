#pragma once

// Where the built-in browser keeps its profile (cookies, local storage, history) and its cache,
// after the XDG rules, as the settings file does: the data under $XDG_DATA_HOME/vantrel/browser,
// the cache under $XDG_CACHE_HOME/vantrel/browser. Deleting the data folder logs out of every
// site.

#include <string>

namespace vantrel::app {

struct BrowserFolderInputs {
    std::string xdgDataHome;   // $XDG_DATA_HOME; empty when unset
    std::string xdgCacheHome;  // $XDG_CACHE_HOME
    std::string home;          // the user's home folder; empty when unknown
};

BrowserFolderInputs CurrentBrowserFolderInputs();

struct BrowserFolders {
    std::string storage;  // the profile
    std::string cache;
};

// A variable that holds no absolute path is invalid and ignored: <home>/.local/share and
// <home>/.cache stand in (with no home known, those folders in the working folder).
BrowserFolders BrowserFoldersFor(const BrowserFolderInputs& in);
inline BrowserFolders DefaultBrowserFolders() {
    return BrowserFoldersFor(CurrentBrowserFolderInputs());
}

}  // namespace vantrel::app
