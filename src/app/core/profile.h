#pragma once

// The settings file, with the behaviour of the classic private-profile functions: a read of a
// missing file, section or key gives empty text, and a write creates what is missing while
// keeping every other line of the file as it was.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::app {

class Profile {
  public:
    // The longest value a read returns, in bytes.
    static constexpr std::size_t kMaxValueBytes = 10239;

    explicit Profile(std::filesystem::path file) : file_(std::move(file)) {}

    // img.ini in the program's configuration folder, beside the cookie file.
    static std::filesystem::path DefaultPath();

    const std::filesystem::path& path() const { return file_; }

    // Section and key names match with ASCII letter case folded; blanks around a key and its
    // value do not count, and one pair of quotes around the whole value is dropped. A value
    // longer than kMaxValueBytes is cut at the last character that fits.
    std::string Read(std::string_view section, std::string_view key) const;
    // The same, but nothing when the file, the section or the key is missing.
    std::optional<std::string> ReadIfPresent(std::string_view section, std::string_view key) const;

    // Sets key=value in the section, creating the folder, the file, the section and the key as
    // needed. The new file reaches the disk before it replaces the old one by a rename, so a crash
    // leaves either the old or the new file, never a part of one. Line breaks in the value would
    // start new lines of the file and are written as blanks. False when the file could not be
    // written.
    bool Write(std::string_view section, std::string_view key, std::string_view value) const;

  private:
    std::filesystem::path file_;
};

}  // namespace vantrel::app
