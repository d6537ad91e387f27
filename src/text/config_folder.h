#pragma once

// Where the program keeps its files per user (the settings file, the cookie file), and where the
// user's own configuration (user-dirs.dirs) lies. One decision for all of them, so that they
// always end up side by side.

#include <string>
#include <string_view>

namespace vantrel::text {

// What the lookup depends on; an empty text stands for a variable that is unset.
struct UserFolderInputs {
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME
    std::string home;           // $HOME
    std::string accountHome;    // the home folder of the user's account entry; empty when unknown
};

// Reads the two variables; the account entry is looked up only when $HOME is empty or unset.
UserFolderInputs CurrentUserFolderInputs();

// The value of an environment variable; empty when it is unset. Every folder variable ($HOME,
// $XDG_*) is read through it.
std::string EnvironmentVariable(const char* name);

// A base folder after the XDG rules: `variable` (the value of $XDG_CONFIG_HOME, $XDG_DATA_HOME,
// ...) when it is an absolute path (a relative one is invalid and ignored), else <home>/<usual>
// (".config", ".local/share", ...); with no home known at all, <usual> in the working folder.
std::string XdgFolder(const std::string& variable, const std::string& home, std::string_view usual);

// $HOME, else the account's home folder; empty when neither is known.
std::string HomeFolder(const UserFolderInputs& in);

// The user's configuration folder, after the XDG rules: $XDG_CONFIG_HOME when it is an absolute
// path (a relative one is invalid and ignored), else <home>/.config. With no home known at all it
// is ".config" in the working folder.
std::string ConfigHome(const UserFolderInputs& in);

// The program's own folder in it: <config home>/vantrel.
std::string ProgramConfigFolder(const UserFolderInputs& in);
inline std::string ProgramConfigFolder() {
    return ProgramConfigFolder(CurrentUserFolderInputs());
}

}  // namespace vantrel::text
