#include "download/local_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "http/url.h"
#include "text/ascii.h"
#include "text/config_folder.h"
#include "text/whole_file.h"

namespace vantrel::download {

namespace {

std::string WithoutClosingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsUnsafeInFileName(unsigned char c) {
    switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
        case 0x7F:
            return true;
        default:
            return c < 0x20;
    }
}

bool IsHostCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// A name that starts with a dot is hidden from ls and from file managers: the user would not
// find the picture or the folder. "." is never the trail byte of a double-byte character, so the
// leading run is the same in every code page.
void ReplaceLeadingDots(std::string& name) {
    for (std::size_t i = 0; i < name.size() && name[i] == '.'; ++i) name[i] = '_';
}

}  // namespace

std::string ParseXdgPicturesDirectory(std::string_view userDirsText, std::string_view home) {
    std::string found;
    std::istringstream lines{std::string(userDirsText)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string trimmed = text::Trim(line);
        constexpr std::string_view key = "XDG_PICTURES_DIR=";
        if (trimmed.compare(0, key.size(), key) != 0) continue;
        std::string value = trimmed.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.compare(0, 5, "$HOME") == 0) value = std::string(home) + value.substr(5);
        // Only absolute paths are meaningful here; the last entry wins, as when the file is
        // sourced by a shell.
        found = value.empty() || value.front() != '/' ? std::string() : value;
    }
    return found;
}

bool IsInstalledProgramDirectory(std::string_view directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    const std::size_t slash = directory.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? directory : directory.substr(slash + 1);
    return name == "bin";
}

std::string ChooseDownloadRoot(const RootInputs& inputs) {
    if (!inputs.programDirectory.empty() && inputs.programDirectoryWritable &&
        !IsInstalledProgramDirectory(inputs.programDirectory)) {
        return WithoutClosingSlashes(inputs.programDirectory);
    }
    std::string pictures = inputs.xdgPicturesDirectory;
    if (pictures.empty()) pictures = inputs.home + "/Pictures";
    return WithoutClosingSlashes(pictures) + "/Vantrel";
}

RootInputs SystemRootInputs() {
    RootInputs inputs;
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        std::string exe(buffer, static_cast<std::size_t>(n));
        const std::size_t slash = exe.rfind('/');
        inputs.programDirectory = slash == 0 ? "/" : exe.substr(0, slash);
        inputs.programDirectoryWritable = ::access(inputs.programDirectory.c_str(), W_OK) == 0;
    }
    const text::UserFolderInputs folders = text::CurrentUserFolderInputs();
    inputs.home = text::HomeFolder(folders);
    const std::string configHome = text::ConfigHome(folders);
    if (const std::optional<std::string> content =
            text::ReadWholeFile(configHome + "/user-dirs.dirs")) {
        inputs.xdgPicturesDirectory = ParseXdgPicturesDirectory(*content, inputs.home);
    }
    return inputs;
}

std::string SafeCaption(std::string_view caption, text::CodePage cp) {
    std::string safe(caption);
    for (std::size_t i = 0; i < safe.size();) {
        const std::size_t len = text::CharLength(safe, i, cp);
        // A GBK trail byte may equal "\" or "|"; it belongs to its character and is no separator.
        if (len == 1 && IsUnsafeInFileName(static_cast<unsigned char>(safe[i]))) safe[i] = '_';
        i += len;
    }
    ReplaceLeadingDots(safe);
    return safe;
}

std::string SafeHostFolder(std::string_view host, text::CodePage cp) {
    std::string safe;
    for (std::size_t i = 0; i < host.size();) {
        const std::size_t len = text::CharLength(host, i, cp);
        const bool keep = len == 1 && IsHostCharacter(static_cast<unsigned char>(host[i]));
        safe += keep ? host[i] : '_';
        i += len;
    }
    if (safe.empty() || safe == "." || safe == "..") safe = kNoHostFolder;
    ReplaceLeadingDots(safe);
    if (safe.size() > kMaxFileNameBytes) safe.resize(kMaxFileNameBytes);
    return safe;
}

bool CreateFolderChain(std::string& path) {
    path = text::ReplaceAll(path, "\\", "/");
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty()) return false;
    // Usually every level but the last exists already (or all of them): one call settles it.
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return IsFolder(path);
    for (std::size_t p = text::Find(path, "/", 0); p != text::npos;
         p = text::Find(path, "/", p + 1)) {
        // Failures are left to the last step: a level that cannot be made (a root, a folder with
        // no write access above an existing one) does not matter when the path exists.
        ::mkdir(path.substr(0, p + 1).c_str(), 0777);
    }
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && IsFolder(path);
}

bool HasWebHost(std::string_view address) {
    for (const std::string_view scheme :
         {std::string_view("http://"), std::string_view("https://")}) {
        if (text::StartsWithIgnoreCase(address, scheme)) {
            return !http::UrlHost(address).empty();
        }
    }
    return false;
}

std::string_view PageForPicture(std::string_view shown, std::string_view foundOn) {
    return HasWebHost(shown) || !HasWebHost(foundOn) ? shown : foundOn;
}

std::string_view FolderAddress(std::string_view shown, std::string_view foundOn,
                               std::string_view picture) {
    for (const std::string_view address : {shown, foundOn, picture}) {
        if (HasWebHost(address)) return address;
    }
    return shown;
}

FolderResult PictureFolder(std::string_view root, std::string_view pageAddress) {
    FolderResult result;
    result.root = WithoutClosingSlashes(std::string(root));
    result.name = SafeHostFolder(http::UrlHost(pageAddress));
    result.path = result.root + "/" + result.name;
    // Mostly the folder is there from the record before; a link in its place is no folder.
    struct stat st {};
    if (::lstat(result.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        result.ready = true;
        return result;
    }
    const int fd = OpenHostFolder(result.root, result.name, true);
    result.ready = fd >= 0;
    if (fd >= 0) ::close(fd);
    return result;
}

int OpenHostFolder(const std::string& root, const std::string& name, bool create) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return -1;
    }
    std::string rootPath = root;
    if (rootPath.empty() || rootPath == "/") rootPath = "/";
    // O_NOFOLLOW holds for the last step of a path only: the root is followed wherever it leads,
    // the folder itself never. Mostly the folder is there already and nothing is created.
    const std::string path = (rootPath == "/" ? std::string() : rootPath) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || !create) return fd;
    if (rootPath != "/" && !CreateFolderChain(rootPath)) return -1;
    const int rootFd = ::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return -1;
    // mkdirat never follows a link standing at the name either: it fails with EEXIST, and the
    // open below refuses the link.
    ::mkdirat(rootFd, name.c_str(), 0777);
    const int made =
        ::openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(rootFd);
    return made;
}

namespace {

// The sub-folder `name` inside the open folder `parent`, made first when `create` is set; never a
// link standing in its place. A descriptor, or -1.
int OpenSubFolder(int parent, const std::string& name, bool create) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return -1;
    }
    if (create) ::mkdirat(parent, name.c_str(), 0777);
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Walks `sub` ("a/b") down from the host folder, making each level when `create` is set.
int OpenThrough(const FolderResult& folder, const std::string& sub, bool create) {
    int fd = OpenHostFolder(folder.root, folder.name, create);
    std::size_t start = 0;
    while (fd >= 0 && start < sub.size()) {
        std::size_t slash = sub.find('/', start);
        if (slash == std::string::npos) slash = sub.size();
        const int next = OpenSubFolder(fd, sub.substr(start, slash - start), create);
        ::close(fd);
        fd = next;
        start = slash + 1;
    }
    return fd;
}

}  // namespace

bool EnterSubFolders(FolderResult& folder, const std::vector<std::string>& folders) {
    if (folders.empty()) return folder.ready;
    std::string sub = folder.sub;
    for (const std::string& name : folders) {
        if (!sub.empty()) sub += '/';
        sub += name;
    }
    const int fd = OpenThrough(folder, sub, true);
    folder.ready = fd >= 0;
    if (fd >= 0) ::close(fd);
    folder.sub = std::move(sub);
    folder.path = folder.root + "/" + folder.name + "/" + folder.sub;
    return folder.ready;
}

int OpenPictureFolder(const FolderResult& folder) {
    return OpenThrough(folder, folder.sub, false);
}

text::WriteStatus StagePictureFile(const FolderResult& folder, const std::string& fileName,
                                   std::string_view bytes, text::PendingFile& file) {
    const int fd = OpenPictureFolder(folder);
    if (fd < 0) return text::WriteStatus::CannotCreate;
    const text::WriteStatus status = file.Write(fd, fileName, bytes);
    ::close(fd);
    return status;
}

std::string PictureFilePath(std::string_view folder, std::size_t position,
                            std::string_view caption) {
    std::string path(folder);
    path += '/';
    path += PictureFileName(position, caption);
    return path;
}

std::string PictureFileName(std::size_t position, std::string_view caption) {
    const std::string tail = std::to_string(position) + ".jpg";
    std::string name = SafeCaption(caption);
    if (name.size() + tail.size() > kMaxFileNameBytes) {
        const std::size_t room = kMaxFileNameBytes - tail.size();
        const text::CharStarts starts(name, text::SystemCodePage());
        std::size_t cut = room;
        while (cut > 0 && !starts.IsStart(cut)) --cut;
        name.resize(cut);
    }
    return name + tail;
}

}  // namespace vantrel::download
