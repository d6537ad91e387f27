#pragma once

// The 64-bit FNV-1a hash: a quick, stable fingerprint of bytes for checksums of our own files and
// for names derived from addresses. Not for anything an attacker may choose to collide.

#include <cstdint>
#include <string_view>

namespace vantrel::text {

constexpr std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace vantrel::text
