#pragma once

// The names our atomic writes give their temporary files, and which of them this process is
// writing now. A cleanup of leftovers asks here, so that it never removes a temporary that a
// write of this process holds (a run may start while another one writes).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::text {

// The ending of the temporaries of pictures and of any file written without another choice.
inline constexpr std::string_view kPartSuffix = ".part";
// The ending of the temporaries of settings files, which live outside the picture folders.
inline constexpr std::string_view kSettingsSuffix = ".tmp";

// ".vantrel-<pid>-<counter>-<16 hex digits>" + suffix: unique within the process and hard to
// guess from outside it. The leading dot keeps it out of sight in a file manager.
std::string NewTemporaryName(std::string_view suffix = kPartSuffix);
// The process id written in a name of that form with that ending; nullopt for every other name.
std::optional<long> TemporaryOwner(std::string_view name, std::string_view suffix = kPartSuffix);

// Marks a temporary of this process as being written, from before it is created until it is
// renamed or removed.
class WritingTemporary {
  public:
    explicit WritingTemporary(std::string name);
    ~WritingTemporary();
    WritingTemporary(const WritingTemporary&) = delete;
    WritingTemporary& operator=(const WritingTemporary&) = delete;

  private:
    std::string name_;
};

// Whether a write of this process holds a temporary of that name now.
bool IsBeingWritten(const std::string& name);

// Whether the temporary `name`, written by the process `owner`, in the folder open as `folder` is
// left over: a regular file (never a link) whose writer is gone, or of this process and held by no
// write, or older than a day whoever's id it bears (a process id may have been given to another
// process meanwhile). The one rule of every cleanup of our temporaries.
bool IsStaleTemporary(int folder, const std::string& name, long owner);

// Removes the temporaries named NewTemporaryName(suffix) in the folder at `path` that are stale
// (IsStaleTemporary). Returns how many were removed.
std::size_t RemoveStaleTemporaryFiles(const std::string& path,
                                      std::string_view suffix = kPartSuffix);

}  // namespace vantrel::text
