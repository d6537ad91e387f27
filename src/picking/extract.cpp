#include "picking/extract.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>

#include "picking/caption_text.h"

namespace vantrel::picking {

namespace {

using text::npos;

constexpr std::string_view kSrc = " src=";
constexpr std::string_view kImg = "<img";
constexpr std::string_view kTitle = " title=";
constexpr std::string_view kAlt = " alt=";
constexpr std::string_view kLinkEnd = "</a>";
constexpr std::string_view kHref = "href=";

// Every occurrence of each marker in the search copy, in order. Collected in one pass so that
// the scan never searches the same stretch of a long fragment twice.
struct Markers {
    std::vector<std::size_t> src, img, title, alt, linkEnd, href;
};

// Whether the rest of `marker` (after its first byte) follows at i, as it reads in the search
// copy: the fragment with A-Z made small and nothing else changed. The letters are folded while
// comparing instead of copying the fragment. Every marker is ASCII and begins on a character
// start, so each byte it matches is a character of its own, which the copy would have lowered
// in either code page.
bool RestAt(std::string_view h, std::size_t i, std::string_view marker) {
    if (h.size() - i < marker.size()) return false;
    for (std::size_t k = 1; k < marker.size(); ++k) {
        char c = h[i + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != marker[k]) return false;
    }
    return true;
}

Markers CollectMarkers(std::string_view h, text::CodePage cp, bool withLinks) {
    // Of the markers' first bytes only "h" can be the second byte of a GBK character (" " and
    // "<" lie below every trail byte), and in UTF-8 an ASCII byte always starts a character, so
    // the character starts are needed for GBK alone.
    std::optional<text::CharStarts> starts;
    if (cp != text::CodePage::Utf8) starts.emplace(h, cp);

    std::array<bool, 256> first{};
    first[' '] = first['<'] = true;
    first['h'] = first['H'] = withLinks;

    Markers m;
    const std::size_t n = h.size();
    const char* d = h.data();
    for (std::size_t i = 0; i < n; ++i) {
        while (i < n && !first[static_cast<unsigned char>(d[i])]) ++i;
        if (i == n) break;
        switch (d[i]) {
            case ' ':
                if (RestAt(h, i, kSrc)) {
                    m.src.push_back(i);
                } else if (RestAt(h, i, kTitle)) {
                    m.title.push_back(i);
                } else if (RestAt(h, i, kAlt)) {
                    m.alt.push_back(i);
                }
                break;
            case '<':
                if (RestAt(h, i, kImg)) {
                    m.img.push_back(i);
                } else if (RestAt(h, i, kLinkEnd)) {
                    m.linkEnd.push_back(i);
                }
                break;
            default:  // "h" or "H"
                if (RestAt(h, i, kHref) && (!starts || starts->IsStart(i))) m.href.push_back(i);
                break;
        }
    }
    return m;
}

// Looks up occurrences of one marker. The picture pass asks in order of position, so the cursor
// walks forward from its last answer; a question about an earlier position is still answered.
class Cursor {
  public:
    explicit Cursor(const std::vector<std::size_t>& at) : at_(at) {}

    // First occurrence starting at `from` or later.
    std::size_t NextFrom(std::size_t from) {
        Seek(from);
        return i_ < at_.size() ? at_[i_] : npos;
    }

    // Last occurrence lying wholly before `before`.
    std::size_t LastBefore(std::size_t before, std::size_t markerLength) {
        if (before < markerLength) return npos;
        Seek(before - markerLength + 1);
        return i_ == 0 ? npos : at_[i_ - 1];
    }

  private:
    // Leaves i_ at the first occurrence at `from` or later.
    void Seek(std::size_t from) {
        if (i_ > 0 && at_[i_ - 1] >= from) {
            i_ = static_cast<std::size_t>(std::lower_bound(at_.begin(), at_.end(), from) -
                                          at_.begin());
            return;
        }
        while (i_ < at_.size() && at_[i_] < from) ++i_;
    }

    const std::vector<std::size_t>& at_;
    std::size_t i_ = 0;
};

// `s` with every double quote and apostrophe taken out, written into `out`. Both are ASCII
// bytes below any GBK trail byte, so removing them never splits a character.
std::string_view WithoutQuotes(std::string_view s, std::string& out) {
    out.resize(s.size());
    char* o = out.data();
    for (const char c : s) {
        *o = c;
        o += (c != '"' && c != '\'') ? 1 : 0;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

struct Cut {
    std::string_view value;  // quotes removed
    std::size_t terminator = npos;
};

// Cuts attribute values. The terminators are ASCII bytes below 0x40, which are never the second
// byte of a GBK character nor part of a UTF-8 sequence, so a byte scan finds them only where a
// character starts.
//
// The stretch scanned last is remembered: a later cut that starts inside it (a caption borrowed
// by several pictures, values that run to the end of the fragment) gets its terminator without
// scanning again. Each cutter is asked in order of position, which keeps the whole scan linear.
class ValueCutter {
  public:
    ValueCutter(std::string_view h, bool spaceEnds) : h_(h) {
        isTerminator_['"'] = isTerminator_['\''] = isTerminator_['>'] = true;
        isTerminator_[' '] = spaceEnds;
    }

    // `v` is the first byte after the marker's "="; that byte is never a terminator, so an
    // opening quote belongs to the cut (and is removed with the others). No terminator: empty.
    Cut At(std::size_t v) {
        Cut cut;
        if (v >= h_.size()) return cut;
        cut.terminator = NextTerminator(v + 1);
        if (cut.terminator == npos) return cut;
        // Quotes are terminators, so the only one the cut can hold is its first byte.
        cut.value = h_.substr(v, cut.terminator - v);
        if (cut.value.front() == '"' || cut.value.front() == '\'') cut.value.remove_prefix(1);
        return cut;
    }

  private:
    std::size_t NextTerminator(std::size_t from) {
        if (knownFrom_ != npos && from >= knownFrom_ && (known_ == npos || from <= known_))
            return known_;
        std::size_t i = from;
        while (i < h_.size() && !isTerminator_[static_cast<unsigned char>(h_[i])]) ++i;
        knownFrom_ = from;
        known_ = i < h_.size() ? i : npos;
        return known_;
    }

    std::string_view h_;
    std::array<bool, 256> isTerminator_{};
    std::size_t knownFrom_ = npos;  // nothing scanned yet
    std::size_t known_ = npos;
};

// The text directly before a "</a>": from just after the last ">" before it, or from the start
// when there is none. ">" lies below every GBK trail byte, so a byte scan finds it only where a
// character starts. The stretch between a "</a>" and the ">" before it never holds another
// "</a>" (whose own ">" would end it), so the stretches of different link ends never overlap;
// the last answer is kept for the pictures that share a link end.
class LinkText {
  public:
    explicit LinkText(std::string_view h) : h_(h) {}

    std::string_view Before(std::size_t linkEnd) {
        if (linkEnd != linkEnd_) {
            std::size_t i = linkEnd;
            while (i > 0 && h_[i - 1] != '>') --i;
            linkEnd_ = linkEnd;
            from_ = i;
        }
        return h_.substr(from_, linkEnd - from_);
    }

  private:
    std::string_view h_;
    std::size_t linkEnd_ = npos;
    std::size_t from_ = 0;
};

enum class CaptionSource { None, Title, Alt, LinkText };

void PicturePass(std::string_view h, const Markers& m, pictures::PictureList& list,
                 text::CodePage cp, const PictureRules& rules, std::string_view page,
                 std::string_view pageTitle) {
    ValueCutter addresses(h, false);
    ValueCutter captions(h, false);
    // One cursor per sequence of questions, so that each one only moves forward.
    Cursor img(m.img), title(m.title), alt(m.alt), linkEnd(m.linkEnd), nextLinkEnd(m.linkEnd);
    LinkText textBeforeMark(h), textBeforeNext(h);
    std::string nextLinkText, decoded, cleaned;

    // Every " src=" is visited, in order. Resuming after the caption's marker instead would skip
    // the picture whose title another picture borrowed, and every second thumbnail of a run of
    // links without text.
    for (const std::size_t s : m.src) {
        const std::size_t b = s + kSrc.size();
        const Cut address = addresses.At(b);

        // The caption comes from the earliest title, alt or link end after this src's "<img"
        // (from the start when there is none), wherever in the fragment that marker is.
        const std::size_t p = img.LastBefore(b, kImg.size());
        const std::size_t from = p == npos ? 0 : p;
        std::size_t mark = npos;
        CaptionSource source = CaptionSource::None;
        if (const std::size_t t = title.NextFrom(from); t != npos) {
            mark = t;
            source = CaptionSource::Title;
        }
        if (const std::size_t a = alt.NextFrom(from);
            a != npos && (source == CaptionSource::None || a < mark)) {
            mark = a;
            source = CaptionSource::Alt;
        }
        if (const std::size_t w = linkEnd.NextFrom(from);
            w != npos && (source == CaptionSource::None || w < mark)) {
            mark = w;
            source = CaptionSource::LinkText;
        }

        std::string_view caption;
        switch (source) {
            case CaptionSource::Title:
                caption = captions.At(mark + kTitle.size()).value;
                break;
            case CaptionSource::Alt:
                caption = captions.At(mark + kAlt.size()).value;
                break;
            case CaptionSource::LinkText:
                caption = textBeforeMark.Before(mark);
                if (caption.empty()) {
                    // A link that holds only the picture: the next link's text names it.
                    const std::size_t next = nextLinkEnd.NextFrom(mark + kLinkEnd.size() + 1);
                    if (next != npos)
                        caption = WithoutQuotes(textBeforeNext.Before(next), nextLinkText);
                }
                break;
            case CaptionSource::None:
                // Nothing names this picture; a caption of an earlier picture is not carried
                // over, since it would be cut from inside or before this picture's own tag.
                break;
        }

        if (rules.Keeps(address.value)) {
            // The caption is read as the page's text before the removal, which the user types
            // as the page shows it. Most captions need neither step, and are not copied for them.
            if (caption.find('&') != std::string_view::npos) {
                decoded = DecodeCharacterReferences(caption, cp);
                caption = decoded;
            }
            if (!rules.RemoveText().empty()) {
                cleaned = rules.CleanCaption(caption);
                caption = cleaned;
            }
            list.AppendPicture(address.value, caption, page, pageTitle);
        }
        list.UpdatePictureCount();
    }
}

// The links taken so far, for the duplicate test: open addressing over positions in the list of
// links, sized once for every "href=" of the fragment so that it never has to grow.
class LinkSet {
  public:
    explicit LinkSet(std::size_t most) : slots_(std::bit_ceil(2 * most + 16), 0) {}

    // Appends the link to `links` unless it is there already.
    void Add(std::vector<std::string>& links, std::string_view link) {
        const std::size_t mask = slots_.size() - 1;
        const std::size_t hash = std::hash<std::string_view>{}(link);
        std::size_t i = hash & mask;
        while (slots_[i] != 0) {
            if (links[slots_[i] - 1] == link) return;
            i = (i + 1) & mask;
        }
        links.emplace_back(link);
        slots_[i] = static_cast<std::uint32_t>(links.size());
    }

  private:
    // Position in `links` from 1; 0 marks an empty slot. Four bytes keep the table in the cache
    // longer; a fragment never holds 2^32 links.
    std::vector<std::uint32_t> slots_;
};

std::vector<std::string> LinkPass(std::string_view h, const Markers& m) {
    std::vector<std::string> links;
    LinkSet seen(m.href.size());
    ValueCutter cutter(h, true);
    Cursor href(m.href);
    std::size_t e = href.NextFrom(0);
    while (e != npos) {
        const Cut link = cutter.At(e + kHref.size());
        seen.Add(links, link.value);
        // A link without a terminator still moves the scan on, past this "href=".
        e = href.NextFrom(link.terminator != npos ? link.terminator : e + 1);
    }
    return links;
}

}  // namespace

ExtractResult ExtractFromHtml(std::string_view html, bool followLinks, pictures::PictureList& list,
                              text::CodePage cp, const PictureRules& rules, std::string_view page,
                              std::string_view pageTitle) {
    // Markers are found as in a lower-cased copy of the same length, and values are cut out of
    // the fragment at the same positions, so they keep the page's own capitals.
    const Markers markers = CollectMarkers(html, cp, followLinks);

    PicturePass(html, markers, list, cp, rules, page, pageTitle);

    ExtractResult result;
    if (followLinks) {
        result.links = LinkPass(html, markers);
        result.linkPassRan = true;
    }
    return result;
}

}  // namespace vantrel::picking
