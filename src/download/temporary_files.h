#pragma once

// Our own temporary files: how they are named, which of them this process is writing now, and the
// removal of those that a killed process left behind. A kill between the creation of a temporary
// and its rename leaves it for ever otherwise: up to a whole body's worth of bytes each.
//
// Only names of our own exact patterns are ever removed, and only in folders we write: the
// download root and the folders directly under it (never through a symbolic link), and the
// folder of the settings file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::download {

// ".vantrel-<pid>-<counter>-<16 hex digits>.part": unique within the process and hard to guess
// from outside it. The leading dot keeps it out of sight in a file manager.
std::string NewPictureTemporaryName();
// The process id written in a name of that form; nullopt for every other name.
std::optional<long> PictureTemporaryOwner(std::string_view name);
// The process id of "<settings file name>.tmp.<pid>" (how the settings writer names its
// temporary); nullopt for every other name.
std::optional<long> SettingsTemporaryOwner(std::string_view name, std::string_view settingsName);

// Marks a temporary of this process as being written, from before it is created until it is
// renamed or removed, so that a cleanup that runs meanwhile (a run that starts while another
// writes) leaves it alone.
class WritingTemporary {
  public:
    explicit WritingTemporary(std::string name);
    ~WritingTemporary();
    WritingTemporary(const WritingTemporary&) = delete;
    WritingTemporary& operator=(const WritingTemporary&) = delete;

  private:
    std::string name_;
};

// Removes the picture temporaries in `root` and in every folder directly under it that no writer
// holds: those of processes that are gone, those of this process that no write holds now, and any
// older than a day (a process id may have been given to another process meanwhile). Returns how
// many were removed.
std::size_t RemoveStaleDownloadTemporaries(const std::string& root);

// Removes the temporaries beside the settings file that processes now gone left behind. Those of
// this process are left alone: its own settings writer may be at work, and truncates a leftover
// of the same name anyway. Returns how many were removed.
std::size_t RemoveStaleSettingsTemporaries(const std::string& settingsFile);

// Both, for the start of the program.
void RemoveStaleTemporaries(const std::string& root, const std::string& settingsFile);

}  // namespace vantrel::download
