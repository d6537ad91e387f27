/*
 * Turns two user settings into a filter on picture addresses and a text to strip from captions.
 * The constructor lower-cases the keep text and splits it on blanks into terms. Keeps lower-cases
 * each address the same way and looks for any term in it. CleanCaption cuts each occurrence of the
 * removal text that ends on a character boundary of the caption.
 */
#include "picking/picture_rules.h"

namespace vantrel::picking {

PictureRules::PictureRules(std::string_view keepAddress, std::string_view removeText,
                           text::CodePage cp)
    : remove_(removeText), cp_(cp) {
    const std::string lower = text::AsciiLower(keepAddress, cp);
    const std::string_view s = lower;
    std::size_t i = 0;
    std::size_t start = 0;
    // Adds a term only when it has bytes, so leading, trailing or repeated blanks never give an
    // empty term.
    auto endTerm = [&](std::size_t end) {
        if (end > start) terms_.emplace_back(s.substr(start, end - start));
    };
    while (i < s.size()) {
        if (const std::size_t blank = text::BlankLength(s, i, cp); blank > 0) {
            endTerm(i);
            i += blank;
            start = i;
        } else {
            i += text::CharLength(s, i, cp);
        }
    }
    endTerm(s.size());
}

bool PictureRules::Keeps(std::string_view address) const {
    if (terms_.empty()) return true;
    const std::string lower = text::AsciiLower(address, cp_);
    for (const std::string& term : terms_) {
        if (text::Find(lower, term, 0, cp_) != text::npos) return true;
    }
    return false;
}

std::string PictureRules::CleanCaption(std::string_view caption) const {
    // The length test and the plain byte search let most captions return early, before any
    // character starts are computed.
    if (remove_.empty() || caption.size() < remove_.size()) return std::string(caption);
    if (caption.find(remove_) == std::string_view::npos) return std::string(caption);
    const text::CharStarts starts(caption, cp_);
    std::string out;
    out.reserve(caption.size());
    std::size_t done = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text::Find(caption, remove_, from, starts);
        if (at == text::npos) break;
        if (!starts.IsStart(at + remove_.size())) {
            // The text would cut a character of the caption in two.
            from = at + 1;
            continue;
        }
        out.append(caption.substr(done, at - done));
        done = from = at + remove_.size();
    }
    out.append(caption.substr(done));
    return out;
}

}  // namespace vantrel::picking
