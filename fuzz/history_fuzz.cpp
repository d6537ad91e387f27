// The download history file: whatever bytes it holds, loading it never fails, and an entry
// added after them is read back by the next start, even when the file ends in a torn line.
// A line written for any address and file parses back to them.
//
// Input: option byte (unused), then the address and the file name, separated by NULs, then the
// file's prior content (raw bytes, the rest of the input).

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "download/history.h"
#include "fuzz_input.h"

namespace {

using namespace vantrel::download;
using vantrel::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::Input input(data, size);
    const std::string_view address = input.Next();
    const std::string_view file = input.Next();
    const std::string_view content = input.Rest();

    if (!address.empty() && !file.empty()) {
        std::string line = HistoryLine(address, file);
        Check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1,
              "a history line is one line", line);
        line.pop_back();
        const auto entry = ParseHistoryLine(line);
        Check(entry && entry->address == address && entry->file == file,
              "a history line reads back as written", line);
    }

    const std::string path = vantrel::fuzz::ScratchFolder() + "/history.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    {
        DownloadHistory history(path);
        const std::size_t lines =
            static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n') + 1);
        Check(history.Size() + history.RejectedLines() <= lines,
              "no more entries and rejected lines than the file has lines");
        if (address.empty() || file.empty()) return 0;
        Check(history.Add(address, file), "an entry is appended to a writable file");
        const auto found = history.Find(address);
        Check(found && *found == file, "an added entry is found in the same session");
    }
    DownloadHistory next(path);
    const auto found = next.Find(address);
    Check(found && *found == file, "an added entry is found by the next start",
          found ? std::string_view(*found) : std::string_view("(none)"));
    ::unlink(path.c_str());
    return 0;
}
