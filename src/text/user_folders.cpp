#include "text/user_folders.h"

#include <cstdlib>

#include "text/config_folder.h"

namespace vantrel::text {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::string ProgramFolderUnder(const std::string& variable, const std::string& home,
                               const char* homeRelative) {
    // A relative value is invalid under the XDG rules and ignored.
    if (!variable.empty() && variable.front() == '/') return variable + "/vantrel";
    return (home.empty() ? std::string(".") : home) + "/" + homeRelative + "/vantrel";
}

std::string ProgramDataFolder() {
    return ProgramFolderUnder(Variable("XDG_DATA_HOME"), HomeFolder(CurrentUserFolderInputs()),
                              ".local/share");
}

std::string ProgramStateFolder() {
    return ProgramFolderUnder(Variable("XDG_STATE_HOME"), HomeFolder(CurrentUserFolderInputs()),
                              ".local/state");
}

}  // namespace vantrel::text
