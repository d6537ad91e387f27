// The local path of a picture: whatever caption and host a page gives, the file lands in the
// host's folder directly under the download root, under one valid file name. With a file name
// template, whatever the template and the fields hold, the file lands inside the host folder (in
// the template's sub-folders), every part one valid name.
//
// Input: option byte (bit 0: GBK), then the caption, the page address, the record's position
// (decimal), the file name template and the page title, separated by NULs.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "download/local_path.h"
#include "download/name_template.h"
#include "fuzz_input.h"
#include "http/url.h"
#include "text/text.h"

namespace {

namespace text = vantrel::text;
using namespace vantrel::download;
using vantrel::fuzz::Check;

bool UnsafeInName(unsigned char c) {
    return c < 0x20 || c == 0x7F ||
           std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// Single-byte characters only: a trail byte of a double-byte character may equal "\" or "|".
bool HoldsUnsafeCharacter(std::string_view s, text::CodePage cp) {
    for (std::size_t i = 0; i < s.size(); i += text::CharLength(s, i, cp)) {
        if (text::CharLength(s, i, cp) == 1 && UnsafeInName(static_cast<unsigned char>(s[i])))
            return true;
    }
    return false;
}

void CheckCaption(std::string_view caption, std::size_t position, text::CodePage cp) {
    const std::string safe = SafeCaption(caption, cp);
    Check(safe.size() == caption.size(), "a caption is made safe character for character", safe);
    Check(!HoldsUnsafeCharacter(safe, cp), "a safe caption holds no unsafe character", safe);
    Check(SafeCaption(safe, cp) == safe, "a safe caption stays as it is", safe);
    Check(!safe.starts_with('.'), "a safe caption starts with no dot", safe);
    if (!HoldsUnsafeCharacter(caption, cp) && !caption.starts_with('.')) {
        Check(safe == caption, "a valid caption is kept byte for byte", safe);
    }

    const std::string folder = "/root/pics.test";
    const std::string path = PictureFilePath(folder, position, caption);
    Check(path.starts_with(folder + "/"), "a picture lies in its folder", path);
    const std::string name = path.substr(folder.size() + 1);
    const std::string tail = std::to_string(position) + ".jpg";
    Check(name.find('/') == std::string::npos && name.find('\0') == std::string::npos,
          "a file name is one path component", name);
    Check(name != "." && name != "..", "a file name names no folder", name);
    Check(!name.starts_with('.'), "a file name is never hidden", name);
    Check(name.size() <= kMaxFileNameBytes, "a file name fits the file system", name);
    Check(name.ends_with(tail), "a file name ends in its position and .jpg", name);
    const std::string kept = name.substr(0, name.size() - tail.size());
    // Leading dots would hide the file: each becomes "_".
    Check(!name.starts_with("."), "a file name is never hidden", name);
    std::string shown = safe;
    for (std::size_t i = 0; i < shown.size() && shown[i] == '.'; ++i) shown[i] = '_';
    Check(shown.starts_with(kept), "a long caption is only cut, never changed otherwise", name);
    Check(text::CharStarts(shown, cp).IsStart(kept.size()), "a caption is cut between characters",
          name);
    if (shown.size() + tail.size() <= kMaxFileNameBytes) {
        Check(kept == shown, "a caption that fits is not cut", name);
    }
}

void CheckHost(std::string_view pageAddress, text::CodePage cp) {
    const std::string host = vantrel::http::UrlHost(pageAddress);
    const std::string folder = SafeHostFolder(host, cp);
    Check(folder != "." && folder != "..", "a host folder is a folder of its own", folder);
    Check(!folder.starts_with('.'), "a host folder is never hidden", folder);
    Check(folder.size() <= kMaxFileNameBytes, "a host folder name fits the file system", folder);
    for (const char c : folder) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        Check(allowed, "a host folder holds letters, digits, - . _ only", folder);
    }
    Check(SafeHostFolder(folder, cp) == folder, "a host folder name stays as it is", folder);
    Check(!folder.empty(), "every host, also an empty one, gives a folder name", folder);
    Check(!folder.starts_with("."), "a host folder is never hidden", folder);
}

// The folder is created directly under the root (or is the root itself), never elsewhere.
void CheckFolder(std::string_view pageAddress) {
    const std::string root = vantrel::fuzz::ScratchFolder() + "/root";
    ::mkdir(root.c_str(), 0700);
    const FolderResult result = PictureFolder(root, pageAddress);
    Check(result.ready, "the host folder can be made", result.path);
    const std::string rest =
        result.path.starts_with(root) ? result.path.substr(root.size()) : result.path;
    Check(result.path.starts_with(root) &&
              (rest.empty() || rest == "/" || (rest[0] == '/' && rest.find('/', 1) == rest.npos)),
          "the host folder lies directly under the root", result.path);
    char* real = ::realpath(result.path.c_str(), nullptr);
    Check(real != nullptr, "the host folder exists", result.path);
    char* realRoot = ::realpath(root.c_str(), nullptr);
    const std::string resolved = real;
    const std::string resolvedRoot = realRoot;
    std::free(real);
    std::free(realRoot);
    Check(resolved == resolvedRoot ||
              (resolved.starts_with(resolvedRoot + "/") &&
               resolved.find('/', resolvedRoot.size() + 1) == std::string::npos),
          "the host folder on disk lies directly under the root", resolved);
    if (resolved != resolvedRoot) ::rmdir(resolved.c_str());
}

// One part of a templated path: a single visible name that fits the file system.
void CheckPart(const std::string& part, text::CodePage cp) {
    Check(!part.empty(), "a part of a templated path is never empty", part);
    Check(part.find('/') == std::string::npos && part.find('\0') == std::string::npos,
          "a part of a templated path is one path component", part);
    Check(part != "." && part != "..", "a part of a templated path names no folder above", part);
    Check(!part.starts_with('.'), "a part of a templated path is never hidden", part);
    Check(part.size() <= kMaxFileNameBytes, "a part of a templated path fits the file system",
          part);
    Check(!HoldsUnsafeCharacter(part, cp), "a part of a templated path holds no unsafe character",
          part);
}

void CheckTemplate(std::string_view templateText, std::string_view caption, std::size_t position,
                   std::string_view pageAddress, std::string_view pageTitle, text::CodePage cp) {
    const NameTemplate parsed(templateText);
    Check(parsed.Empty() || parsed.Fault() == NameTemplate::Error::None,
          "a malformed template is empty", std::string(templateText));
    if (parsed.Empty()) return;
    const std::string site = SafeHostFolder(vantrel::http::UrlHost(pageAddress), cp);
    const NameTemplate::Name name =
        parsed.Apply({caption, position, site, pageTitle, pageAddress, "2026-01-02"});
    for (const std::string& folder : name.folders) CheckPart(folder, cp);
    CheckPart(name.fileName, cp);
    Check(name.fileName.ends_with(".jpg"), "a templated file name ends in .jpg", name.fileName);
    Check(name.folders.size() <= templateText.size(), "no more folders than {/} fields",
          name.fileName);

    // Made on the disk, the sub-folders lie inside the host folder, however deep.
    const std::string root = vantrel::fuzz::ScratchFolder() + "/troot";
    ::mkdir(root.c_str(), 0700);
    FolderResult folder = PictureFolder(root, "http://pics.test/");
    if (!EnterSubFolders(folder, name.folders)) return;  // too deep for the system: no fault
    char* real = ::realpath(folder.path.c_str(), nullptr);
    Check(real != nullptr, "the templated folder exists", folder.path);
    const std::string resolved = real;
    std::free(real);
    char* realHost = ::realpath((root + "/pics.test").c_str(), nullptr);
    const std::string host = realHost;
    std::free(realHost);
    Check(resolved == host || resolved.starts_with(host + "/"),
          "the templated folder lies inside the host folder", resolved);
    // Taken down again, innermost first, so that the scratch folder stays small.
    std::string path = folder.path;
    for (std::size_t i = 0; i < name.folders.size(); ++i) {
        ::rmdir(path.c_str());
        path.resize(path.rfind('/'));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::Input input(data, size);
    const text::CodePage cp = input.CodePage();
    const vantrel::fuzz::CodePageScope scope(cp);
    const std::string_view caption = input.Next();
    const std::string_view pageAddress = input.Next();
    // Positions count from 1 and stay far below the end of a size_t.
    const std::size_t position =
        1 + static_cast<std::size_t>(std::llabs(text::LeadingInteger(input.Next()) % 1000000000));

    const std::string_view templateText = input.Next();
    const std::string_view pageTitle = input.Next();

    CheckCaption(caption, position, cp);
    CheckHost(pageAddress, cp);
    CheckFolder(pageAddress);
    CheckTemplate(templateText, caption, position, pageAddress, pageTitle, cp);
    return 0;
}
