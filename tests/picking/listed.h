#pragma once

// The pictures of a list as address and caption pairs, in list order: what extraction tests
// compare against their tables.

#include <string>
#include <utility>
#include <vector>

#include "pictures/picture_list.h"

namespace vantrel::picking::testing {

using Pictures = std::vector<std::pair<std::string, std::string>>;  // address, caption

inline Pictures Listed(const pictures::PictureList& list) {
    Pictures out;
    for (const auto& r : list.Snapshot()) out.emplace_back(r.address, r.caption);
    return out;
}

}  // namespace vantrel::picking::testing
