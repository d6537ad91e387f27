/*
 * Gathers the XDG variables and the home folder from the environment, then appends vantrel/browser
 * to the data and cache bases that text::XdgFolder resolves.
 */
#include "app/core/browser_folders.h"

#include "text/config_folder.h"

namespace vantrel::app {

BrowserFolderInputs CurrentBrowserFolderInputs() {
    BrowserFolderInputs in;
    in.xdgDataHome = text::EnvironmentVariable("XDG_DATA_HOME");
    in.xdgCacheHome = text::EnvironmentVariable("XDG_CACHE_HOME");
    in.home = text::HomeFolder(text::CurrentUserFolderInputs());
    return in;
}

BrowserFolders BrowserFoldersFor(const BrowserFolderInputs& in) {
    // With both variables unset and home /home/u, this gives /home/u/.local/share/vantrel/browser
    // and /home/u/.cache/vantrel/browser.
    return {text::XdgFolder(in.xdgDataHome, in.home, ".local/share") + "/vantrel/browser",
            text::XdgFolder(in.xdgCacheHome, in.home, ".cache") + "/vantrel/browser"};
}

}  // namespace vantrel::app
