#pragma once

// The number of a handle of the internet layer (internet.h), on its own so that the handle table
// beneath the layer names it without including the layer.

#include <cstdint>

namespace vantrel::http {

using InternetHandle = std::uint32_t;  // 0 is no handle

}  // namespace vantrel::http
