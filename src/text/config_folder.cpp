/*
 * Resolves the per-user folders: CurrentUserFolderInputs takes one snapshot of the environment,
 * and of the account entry only when $HOME is empty, and the other functions derive paths from
 * that snapshot alone, so they also work on hand-made inputs.
 */
#include "text/config_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vantrel::text {

namespace {

// The reentrant form: the lookup may run on any thread.
std::string AccountHome() {
    // sysconf answers -1 when the system sets no limit; the buffer then falls back to a fixed
    // size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

}  // namespace

std::string EnvironmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string XdgFolder(const std::string& variable, const std::string& home,
                      std::string_view usual) {
    // Example: a relative "cfg" with home "/home/u" gives "/home/u/.config"; with no home at all
    // it gives "./.config".
    if (!variable.empty() && variable.front() == '/') return variable;
    return (home.empty() ? std::string(".") : home) + "/" + std::string(usual);
}

UserFolderInputs CurrentUserFolderInputs() {
    UserFolderInputs in;
    in.xdgConfigHome = EnvironmentVariable("XDG_CONFIG_HOME");
    in.home = EnvironmentVariable("HOME");
    if (in.home.empty()) in.accountHome = AccountHome();
    return in;
}

std::string HomeFolder(const UserFolderInputs& in) {
    return in.home.empty() ? in.accountHome : in.home;
}

std::string ConfigHome(const UserFolderInputs& in) {
    return XdgFolder(in.xdgConfigHome, HomeFolder(in), ".config");
}

std::string ProgramConfigFolder(const UserFolderInputs& in) {
    return ConfigHome(in) + "/vantrel";
}

}  // namespace vantrel::text
