#pragma once

// The download history: for every picture saved, its absolute address and the file it went to,
// so that a later run can pass over what is on the disk already.
//
// The file only ever grows by whole lines, each carrying a checksum of itself:
//     <16 hex digits> <address>\t<file>\n
// with "\", tab, CR and LF in the two fields written as \\, \t, \r and \n. A crash can tear at most
// the last line; a line that fails its check (torn, damaged, foreign) is passed over and every
// other line still counts. A later line for an address replaces an earlier one.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantrel::download {

// One line of the file, with its closing "\n".
std::string HistoryLine(std::string_view address, std::string_view file);

struct HistoryEntry {
    std::string address;
    std::string file;
};
// The entry of one line (without its "\n"); empty when the line fails its check.
std::optional<HistoryEntry> ParseHistoryLine(std::string_view line);

class DownloadHistory {
  public:
    // Nothing is read or written before the first use: with the choice off, the file is never
    // touched.
    explicit DownloadHistory(std::string path);
    DownloadHistory(const DownloadHistory&) = delete;
    DownloadHistory& operator=(const DownloadHistory&) = delete;

    // Every call is safe from any thread.
    // The file saved for the address, if the history has one.
    std::optional<std::string> Find(std::string_view address);
    // Adds the entry to memory and appends its line; false when the file could not be written
    // (the entry still counts for this session).
    bool Add(std::string_view address, std::string_view file);
    // Forgets every entry and empties the file; false when the file could not be emptied.
    bool Clear();
    std::size_t Size();
    // Lines passed over when the file was read.
    std::size_t RejectedLines();
    const std::string& Path() const { return path_; }

  private:
    void LoadOnce();  // with mutex_ held

    const std::string path_;
    std::mutex mutex_;
    bool loaded_ = false;
    bool endsMidLine_ = false;  // the file's last line is torn: the next line starts afresh
    std::size_t rejected_ = 0;
    // The file as read, and the texts of later entries and of escaped ones; the map's views point
    // into them, so loading a large history makes no copy per line.
    std::unique_ptr<char[]> content_;
    std::deque<std::string> owned_;
    std::unordered_map<std::string_view, std::string_view> entries_;
};

// <data folder>/history.txt
std::string DefaultHistoryPath();

}  // namespace vantrel::download
