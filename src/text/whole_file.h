#pragma once

// Reading a small file whole, in one go: the settings file, the saved pending list, the user's
// folder names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::text {

// The bytes of the regular file at `path` (a link is followed); nullopt when there is none, when
// it is something else than a regular file, larger than `largest` bytes, or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t largest = SIZE_MAX);

}  // namespace vantrel::text
