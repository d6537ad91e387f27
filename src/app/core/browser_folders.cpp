#include "app/core/browser_folders.h"

#include <cstdlib>

#include "text/config_folder.h"

namespace vantrel::app {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string BaseFolder(const std::string& variable, const std::string& home, const char* fallback) {
    if (!variable.empty() && variable.front() == '/') return variable;
    return (home.empty() ? std::string(".") : home) + fallback;
}

}  // namespace

BrowserFolderInputs CurrentBrowserFolderInputs() {
    BrowserFolderInputs in;
    in.xdgDataHome = Variable("XDG_DATA_HOME");
    in.xdgCacheHome = Variable("XDG_CACHE_HOME");
    in.home = text::HomeFolder(text::CurrentUserFolderInputs());
    return in;
}

BrowserFolders BrowserFoldersFor(const BrowserFolderInputs& in) {
    return {BaseFolder(in.xdgDataHome, in.home, "/.local/share") + "/vantrel/browser",
            BaseFolder(in.xdgCacheHome, in.home, "/.cache") + "/vantrel/browser"};
}

}  // namespace vantrel::app
