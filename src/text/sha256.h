#pragma once

// SHA-256 (FIPS 180-4), for the checksums of saved pictures that a user may compare with
// `sha256sum`. Fed in pieces, so a large file needs no more memory than its read buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::text {

class Sha256 {
  public:
    Sha256();
    void Add(std::string_view bytes);
    // The digest as 64 lower-case hex digits. The object is spent after it.
    std::string HexDigest();

  private:
    void Block(const unsigned char* block);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes added
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace vantrel::text
