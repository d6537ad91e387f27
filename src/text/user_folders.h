#pragma once

// Where the program keeps data it gathers ($XDG_DATA_HOME) and state it carries from one start to
// the next ($XDG_STATE_HOME), after the XDG rules: an absolute variable, else the usual folder
// under the home folder.

#include <string>

namespace vantrel::text {

// <$XDG_DATA_HOME or ~/.local/share>/vantrel
std::string ProgramDataFolder();
// <$XDG_STATE_HOME or ~/.local/state>/vantrel
std::string ProgramStateFolder();

}  // namespace vantrel::text
