#pragma once

// One fuzz input cut into the pieces a harness needs. The first byte holds option bits; the rest
// is a list of texts separated by NUL bytes, so that a seed can be written with printf and read
// in an editor (a seed beginning with the digit '0' has every option off, '1' the first one on).
// A text never holds a NUL; harnesses that need raw bytes take Rest().

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace vantrel::fuzz {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {
        if (!rest_.empty()) {
            options_ = static_cast<unsigned char>(rest_.front());
            rest_.remove_prefix(1);
        }
    }

    bool Option(int bit) const { return (options_ >> bit) & 1u; }
    // Bit 0 chooses the code page the texts are read in.
    text::CodePage CodePage() const {
        return Option(0) ? text::CodePage::Gbk : text::CodePage::Utf8;
    }

    // The next text up to a NUL, or everything left; empty once the input is used up.
    std::string_view Next() {
        const std::size_t nul = rest_.find('\0');
        const std::string_view field = rest_.substr(0, nul);
        rest_.remove_prefix(nul == std::string_view::npos ? rest_.size() : nul + 1);
        return field;
    }

    std::string_view Rest() const { return rest_; }

  private:
    unsigned options_ = 0;
    std::string_view rest_;
};

// Sets the process-wide code page for one run and puts the old one back.
class CodePageScope {
  public:
    explicit CodePageScope(text::CodePage cp) : saved_(text::SystemCodePage()) {
        text::SetSystemCodePage(cp);
    }
    ~CodePageScope() { text::SetSystemCodePage(saved_); }
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;

  private:
    text::CodePage saved_;
};

// Stops the run with a message that names the broken rule; libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* rule, std::string_view detail = {});

inline void Check(bool ok, const char* rule, std::string_view detail = {}) {
    if (!ok) Fail(rule, detail);
}

// A fresh private folder for harnesses that write files: on a memory file system when there is
// one, removed at exit.
const std::string& ScratchFolder();

}  // namespace vantrel::fuzz
