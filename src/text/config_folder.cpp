#include "text/config_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vantrel::text {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The reentrant form: the lookup may run on any thread.
std::string AccountHome() {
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

UserFolderInputs CurrentUserFolderInputs() {
    UserFolderInputs in;
    in.xdgConfigHome = Variable("XDG_CONFIG_HOME");
    in.home = Variable("HOME");
    if (in.home.empty()) in.accountHome = AccountHome();
    return in;
}

std::string HomeFolder(const UserFolderInputs& in) {
    return in.home.empty() ? in.accountHome : in.home;
}

std::string ConfigHome(const UserFolderInputs& in) {
    if (!in.xdgConfigHome.empty() && in.xdgConfigHome.front() == '/') return in.xdgConfigHome;
    const std::string home = HomeFolder(in);
    return (home.empty() ? "." : home) + "/.config";
}

std::string ProgramConfigFolder(const UserFolderInputs& in) {
    return ConfigHome(in) + "/vantrel";
}

}  // namespace vantrel::text
