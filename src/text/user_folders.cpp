/*
 * Builds the program's data and state folders from the XDG variable or the home folder, each
 * ending in a vantrel subfolder.
 */
#include "text/user_folders.h"

#include "text/config_folder.h"

namespace vantrel::text {

std::string ProgramDataFolder() {
    return XdgFolder(EnvironmentVariable("XDG_DATA_HOME"), HomeFolder(CurrentUserFolderInputs()),
                     ".local/share") +
           "/vantrel";
}

std::string ProgramStateFolder() {
    return XdgFolder(EnvironmentVariable("XDG_STATE_HOME"), HomeFolder(CurrentUserFolderInputs()),
                     ".local/state") +
           "/vantrel";
}

}  // namespace vantrel::text
