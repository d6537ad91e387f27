#pragma once

// Where downloaded pictures go: <root>/<host of the page shown>/<caption><position>.jpg.
//
// Captions and hosts come from web pages. They are made safe before they reach the file system,
// so that nothing is ever created or written outside <root>/<host>/, while a caption that is
// already a valid, visible file name stays byte for byte as it is. The host folder is opened
// without following a symbolic link, and pictures are written through that open folder.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/atomic_file.h"
#include "text/text.h"

namespace vantrel::download {

// Longest file name (in bytes) that common Linux file systems accept.
constexpr std::size_t kMaxFileNameBytes = 255;

// What the choice of the download root depends on, gathered once at start.
struct RootInputs {
    std::string programDirectory;  // without a closing "/"
    bool programDirectoryWritable = false;
    std::string home;                  // $HOME
    std::string xdgPicturesDirectory;  // from user-dirs.dirs, "$HOME" expanded; empty when unset
};

// The program's directory when it is writable; otherwise the user's pictures folder (the XDG one,
// else ~/Pictures) + "/Vantrel". An installed program, one whose directory is a "bin" folder
// (/usr/bin, ~/.local/bin, <prefix>/bin), always takes the pictures folder: host folders have no
// place among programs. Never ends with "/".
std::string ChooseDownloadRoot(const RootInputs& inputs);
// Whether a program in this directory counts as installed: the directory's own name is "bin".
bool IsInstalledProgramDirectory(std::string_view directory);
// Reads the program's directory, its writability, $HOME and the XDG pictures directory.
RootInputs SystemRootInputs();
// The XDG_PICTURES_DIR entry of a user-dirs.dirs text, with "$HOME" expanded; empty when absent.
std::string ParseXdgPicturesDirectory(std::string_view userDirsText, std::string_view home);

// Every character a file name may not hold, or that could lead out of the folder ("/", "\",
// : * ? " < > | and control characters), becomes "_", and so does every leading dot (no hidden
// files). Double-byte characters are left alone.
std::string SafeCaption(std::string_view caption, text::CodePage cp = text::SystemCodePage());
// Letters, digits, "-", "." and "_" stay; anything else becomes "_" (one per character). "." and
// ".." become "_", as does an empty host (kNoHostFolder); leading dots, which would hide the
// folder, become "_" each. Cut to the longest name a folder may have.
std::string SafeHostFolder(std::string_view host, text::CodePage cp = text::SystemCodePage());
// The folder for pictures of a page whose address has no host ("", "http:///x.html").
inline constexpr std::string_view kNoHostFolder = "_";

// Turns "\" into "/", drops one closing "/", then creates every folder along the path. A folder
// that exists already is fine. Returns true when the whole path exists as a folder afterwards.
bool CreateFolderChain(std::string& path);

struct FolderResult {
    std::string path;    // <root>/<safe host>[/<sub>], without a closing "/"
    std::string root;    // the root, without a closing "/"
    std::string name;    // <safe host>
    bool ready = false;  // the folder exists and is a folder, not a link to one
    // Sub-folders inside the host folder ("a/b"), made by a file name template; usually none.
    std::string sub = {};
};

// Whether an address is a web address with a host: "http://" or "https://" (letter case aside)
// and something after it. The start page, an empty tab, "about:blank" and "file:" pages have none.
bool HasWebHost(std::string_view address);
// The page a picture's address is resolved against: the page shown, or, when that has no host,
// the page the picture was found on (when it has one).
std::string_view PageForPicture(std::string_view shown, std::string_view foundOn);
// The address whose host names a picture's folder: the page shown; when that has no host, the
// page the picture was found on; then the picture's own (absolute) address. Only when none has a
// host is it the page shown, whose folder is then kNoHostFolder.
std::string_view FolderAddress(std::string_view shown, std::string_view foundOn,
                               std::string_view picture);

// The folder for pictures of the page at `pageAddress` (its host, port cut), created with every
// folder above it.
FolderResult PictureFolder(std::string_view root, std::string_view pageAddress);

// Opens the folder `name` directly under `root` for writing into it, and creates it first when
// `create` is set (the root with every folder above it, too). The root is followed wherever it
// leads; the folder itself never: a symbolic link in its place could point anywhere, and is
// refused. A descriptor to close, or -1.
int OpenHostFolder(const std::string& root, const std::string& name, bool create);

// Makes the sub-folders `folders` (each a safe name, outermost first) inside the host folder of
// `folder`, never following a symbolic link on the way, and makes them the folder's own: its path
// and sub then name the innermost. False, with the folder no longer ready, when one cannot be made.
bool EnterSubFolders(FolderResult& folder, const std::vector<std::string>& folders);
// Opens the folder that `folder` names (the host folder, or its sub-folders) as OpenHostFolder
// does, without creating anything and never through a symbolic link. A descriptor, or -1.
int OpenPictureFolder(const FolderResult& folder);

// The first step of writing a picture file atomically into the host folder of `folder`, opened as
// OpenHostFolder does (without creating it), never through a symbolic link: the bytes in a
// temporary in the host folder, which `file` holds until its commit syncs it and gives it the
// name.
text::WriteStatus StagePictureFile(const FolderResult& folder, const std::string& fileName,
                                   std::string_view bytes, text::PendingFile& file);

// caption + position + ".jpg", the caption made safe, its leading dots (which would hide the file)
// made "_", and, when the name would be longer than kMaxFileNameBytes, cut on a character
// boundary (position and ".jpg" are kept).
std::string PictureFileName(std::size_t position, std::string_view caption);
// folder + "/" + PictureFileName(position, caption).
std::string PictureFilePath(std::string_view folder, std::size_t position,
                            std::string_view caption);

}  // namespace vantrel::download
