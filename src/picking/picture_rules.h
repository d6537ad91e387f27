#pragma once

// What the two boxes of the tab "设置" ask of a capture: 编辑框2 ("只保存地址包含") keeps only the
// pictures whose address holds one of its terms, 编辑框5 ("需要去除了文字") is taken out of every
// caption. Both empty: every picture, captions as cut.

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace vantrel::picking {

class PictureRules {
  public:
    // Keeps every picture and changes no caption.
    PictureRules() = default;
    // `keepAddress`: terms separated by blanks (the ASCII and the full-width space); blank or
    // empty keeps every picture. `removeText`: taken out of captions exactly as given (blanks
    // included); empty removes nothing. Any bytes are safe in either.
    PictureRules(std::string_view keepAddress, std::string_view removeText,
                 text::CodePage cp = text::SystemCodePage());

    // True when no term is set or the address holds one of the terms, compared byte for byte
    // with the ASCII letters' case folded; a match starts on a character of the address.
    bool Keeps(std::string_view address) const;

    // The caption with every occurrence of the removal text taken out, left to right without
    // overlaps; an occurrence counts only where it covers whole characters of the caption.
    std::string CleanCaption(std::string_view caption) const;

    const std::vector<std::string>& KeepTerms() const { return terms_; }
    const std::string& RemoveText() const { return remove_; }

  private:
    std::vector<std::string> terms_;  // ASCII letters lower-cased
    std::string remove_;
    text::CodePage cp_ = text::SystemCodePage();
};

}  // namespace vantrel::picking
