#pragma once

// The removal of our own temporary files that a killed process left behind. A kill between the
// creation of a temporary and its rename leaves it for ever otherwise: up to a whole body's worth
// of bytes each.
//
// Only names of our own exact patterns are ever removed, and only in folders we write: the
// download root, the folders directly under it and the sub-folders that a file name template
// makes in them (never through a symbolic link), and the folder of the settings file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::download {

// The process id written in a picture temporary's name; nullopt for every other name.
std::optional<long> PictureTemporaryOwner(std::string_view name);
// The process id of "<settings file name>.tmp.<pid>", how earlier versions named the settings
// file's temporary; nullopt for every other name.
std::optional<long> SettingsTemporaryOwner(std::string_view name, std::string_view settingsName);

// Removes the picture temporaries in `root`, in every folder directly under it and in their
// sub-folders (a few levels deep) that no writer holds: those of processes that are gone, those of
// this process that no write holds now, and any older than a day (a process id may have been given
// to another process meanwhile). Returns how many were removed.
// The kept parts of cut pictures (kept_part.h) go once they are older than a day, and, when
// `owners` is given, once their record is no longer in the list.
class KeptPartOwners;
std::size_t RemoveStaleDownloadTemporaries(const std::string& root,
                                           const KeptPartOwners* owners = nullptr);

// Removes the temporaries beside the settings file that processes now gone left behind: those of
// the settings writer (text::kSettingsSuffix) and those of earlier versions ("<name>.tmp.<pid>").
// Those of this process are left alone unless no write holds them. Returns how many were removed.
std::size_t RemoveStaleSettingsTemporaries(const std::string& settingsFile);

// Both, for the start of the program.
void RemoveStaleTemporaries(const std::string& root, const std::string& settingsFile);

}  // namespace vantrel::download
