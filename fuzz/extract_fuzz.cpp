// The scanner against a slow, plain restatement of its rules. The scanner collects every marker
// in one pass and answers later questions from cursors and remembered stretches; the restatement
// below asks each question afresh with the ordinary code-page-aware searches over a lower-cased
// copy. Any difference in the pictures, captions or links is a fault of the fast path.
//
// Input: option byte (bit 0: GBK, bit 1: follow links), then the fragment.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "picking/caption_text.h"
#include "picking/extract.h"
#include "pictures/picture_list.h"
#include "text/text.h"

namespace {

using vantrel::text::CodePage;
using vantrel::text::npos;

struct Cut {
    std::string value;
    std::size_t terminator = npos;
};

std::string WithoutQuotes(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c != '"' && c != '\'') out += c;
    }
    return out;
}

// The value after a marker's "=" at v: up to the nearest terminator from v + 1, quotes removed.
Cut CutValue(std::string_view h, std::size_t v, bool spaceEnds, CodePage cp) {
    Cut cut;
    if (v >= h.size()) return cut;
    std::vector<std::string_view> terminators = {"\"", "'", ">"};
    if (spaceEnds) terminators.push_back(" ");
    for (const std::string_view t : terminators) {
        cut.terminator = std::min(cut.terminator, vantrel::text::Find(h, t, v + 1, cp));
    }
    if (cut.terminator == npos) return cut;
    cut.value = WithoutQuotes(h.substr(v, cut.terminator - v));
    return cut;
}

// The last `what` that starts on a character boundary and lies wholly before `before`, found the
// slow way: every character start is tried.
std::size_t LastBefore(std::string_view s, std::string_view what, std::size_t before, CodePage cp) {
    before = std::min(before, s.size());
    std::size_t last = npos;
    for (std::size_t i = 0; i + what.size() <= before;) {
        if (s.compare(i, what.size(), what) == 0) last = i;
        if (i >= s.size()) break;
        i += vantrel::text::CharLength(s, i, cp);
    }
    return last;
}

// The text directly before a "</a>" at w: from just after the last ">" before it.
std::string_view TextBefore(std::string_view h, std::size_t w, CodePage cp) {
    const std::size_t gt = LastBefore(h, ">", w, cp);
    const std::size_t from = gt == npos ? 0 : gt + 1;
    return h.substr(from, w - from);
}

using Pictures = std::vector<std::pair<std::string, std::string>>;

Pictures ReferencePictures(std::string_view h, CodePage cp) {
    const std::string low = vantrel::text::AsciiLower(h, cp);
    const auto find = [&](std::string_view what, std::size_t from) {
        return vantrel::text::Find(low, what, from, cp);
    };
    Pictures pictures;
    for (std::size_t s = find(" src=", 0); s != npos; s = find(" src=", s + 1)) {
        const std::size_t b = s + 5;
        const Cut address = CutValue(h, b, false, cp);
        const std::size_t img = LastBefore(low, "<img", b, cp);
        const std::size_t from = img == npos ? 0 : img;
        const std::size_t t = find(" title=", from);
        const std::size_t a = find(" alt=", from);
        const std::size_t w = find("</a>", from);
        std::string caption;
        // The earliest of the three markers names the picture; none: no caption.
        const std::size_t first = std::min({t, a, w});
        if (first == npos) {
            // Nothing names this picture.
        } else if (first == t) {
            caption = CutValue(h, t + 7, false, cp).value;
        } else if (first == a) {
            caption = CutValue(h, a + 5, false, cp).value;
        } else {
            caption = TextBefore(h, w, cp);
            if (caption.empty()) {
                const std::size_t next = find("</a>", w + 5);
                if (next != npos) caption = WithoutQuotes(TextBefore(h, next, cp));
            }
        }
        const bool listed = std::any_of(pictures.begin(), pictures.end(),
                                        [&](const auto& p) { return p.first == address.value; });
        // Captions are read as the page's text: character references decoded.
        if (!listed) {
            pictures.emplace_back(address.value,
                                  vantrel::picking::DecodeCharacterReferences(caption, cp));
        }
    }
    return pictures;
}

std::vector<std::string> ReferenceLinks(std::string_view h, CodePage cp) {
    const std::string low = vantrel::text::AsciiLower(h, cp);
    std::vector<std::string> links;
    std::size_t e = vantrel::text::Find(low, "href=", 0, cp);
    while (e != npos) {
        const Cut link = CutValue(h, e + 5, true, cp);
        if (std::find(links.begin(), links.end(), link.value) == links.end()) {
            links.push_back(link.value);
        }
        e = vantrel::text::Find(low, "href=", link.terminator != npos ? link.terminator : e + 1,
                                cp);
    }
    return links;
}

std::size_t CountSrc(std::string_view h, CodePage cp) {
    const std::string low = vantrel::text::AsciiLower(h, cp);
    std::size_t n = 0;
    for (std::size_t s = vantrel::text::Find(low, " src=", 0, cp); s != npos;
         s = vantrel::text::Find(low, " src=", s + 1, cp)) {
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantrel::fuzz::Check;
    vantrel::fuzz::Input input(data, size);
    const CodePage cp = input.CodePage();
    const bool followLinks = input.Option(1);
    const std::string_view html = input.Rest();

    vantrel::pictures::PictureList list;
    std::size_t countUpdates = 0;
    list.SetCountListener([&](vantrel::pictures::PictureCounts) { ++countUpdates; });
    const auto result = vantrel::picking::ExtractFromHtml(html, followLinks, list, cp);

    const auto records = list.Snapshot();
    const Pictures expected = ReferencePictures(html, cp);
    Check(records.size() == expected.size(), "one record per distinct address");
    for (std::size_t i = 0; i < records.size(); ++i) {
        Check(records[i].address == expected[i].first, "address as cut", records[i].address);
        Check(records[i].caption == expected[i].second, "caption as cut", records[i].caption);
        Check(!records[i].downloaded, "a found picture is pending");
        Check(records[i].address.find_first_of("\"'") == std::string::npos,
              "quotes are taken out of addresses", records[i].address);
    }
    Check(countUpdates == CountSrc(html, cp), "the count is shown after every address taken");

    Check(result.linkPassRan == followLinks, "links are collected exactly when asked for");
    if (followLinks) {
        Check(result.links == ReferenceLinks(html, cp), "links as cut, first appearance only");
    } else {
        Check(result.links.empty(), "no links unless asked for");
    }

    // A second capture of the same fragment finds only what is listed already.
    const auto again = vantrel::picking::ExtractFromHtml(html, followLinks, list, cp);
    Check(list.Size() == records.size(), "a second capture adds nothing");
    Check(again.links == result.links, "the link pass keeps no state between calls");
    return 0;
}
