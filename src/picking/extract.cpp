#include "picking/extract.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace vantrel::picking {

namespace {

using text::npos;

constexpr std::string_view kSrc = " src=";
constexpr std::string_view kImg = "<img";
constexpr std::string_view kTitle = " title=";
constexpr std::string_view kAlt = " alt=";
constexpr std::string_view kLinkEnd = "</a>";
constexpr std::string_view kClose = ">";
constexpr std::string_view kHref = "href=";

// Every occurrence of each marker in the search copy, in order. Collected in one pass so that
// the scan never searches the same stretch of a long fragment twice.
struct Markers {
    std::vector<std::size_t> src, img, title, alt, linkEnd, close, href;
};

bool At(std::string_view l, std::size_t i, std::string_view marker) {
    return l.size() - i >= marker.size() &&
           std::memcmp(l.data() + i, marker.data(), marker.size()) == 0;
}

Markers CollectMarkers(std::string_view l, const text::CharStarts& starts, bool withLinks) {
    Markers m;
    const std::size_t n = l.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::size_t>* hit = nullptr;
        switch (l[i]) {
            case ' ':
                if (At(l, i, kSrc)) {
                    hit = &m.src;
                } else if (At(l, i, kTitle)) {
                    hit = &m.title;
                } else if (At(l, i, kAlt)) {
                    hit = &m.alt;
                }
                break;
            case '<':
                if (At(l, i, kImg)) {
                    hit = &m.img;
                } else if (At(l, i, kLinkEnd)) {
                    hit = &m.linkEnd;
                }
                break;
            case '>':
                hit = &m.close;
                break;
            case 'h':
                if (withLinks && At(l, i, kHref)) hit = &m.href;
                break;
            default:
                break;
        }
        // A GBK trail byte can read as "h"; a marker only counts where a character starts.
        if (hit != nullptr && starts.IsStart(i)) hit->push_back(i);
    }
    return m;
}

// First occurrence starting at `from` or later.
std::size_t NextFrom(const std::vector<std::size_t>& at, std::size_t from) {
    const auto it = std::lower_bound(at.begin(), at.end(), from);
    return it == at.end() ? npos : *it;
}

// Last occurrence lying wholly before `before`.
std::size_t LastBefore(const std::vector<std::size_t>& at, std::size_t before,
                       std::size_t markerLength) {
    if (before < markerLength) return npos;
    const auto it = std::upper_bound(at.begin(), at.end(), before - markerLength);
    return it == at.begin() ? npos : *(it - 1);
}

std::string WithoutQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '"' && c != '\'') out.push_back(c);
    return out;
}

struct Cut {
    std::string value;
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
        if (cut.terminator != npos) cut.value = WithoutQuotes(h_.substr(v, cut.terminator - v));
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

// The text directly before a "</a>": from just after the last ">" before it.
std::string_view TextBefore(std::string_view h, const Markers& m, std::size_t linkEnd) {
    const std::size_t gt = LastBefore(m.close, linkEnd, kClose.size());
    const std::size_t from = gt == npos ? 0 : gt + 1;
    return h.substr(from, linkEnd - from);
}

enum class CaptionSource { None, Title, Alt, LinkText };

void PicturePass(std::string_view h, const Markers& m, download::PictureList& list) {
    ValueCutter addresses(h, false);
    ValueCutter captions(h, false);
    // Every " src=" is visited, in order. Resuming after the caption's marker instead would skip
    // the picture whose title another picture borrowed, and every second thumbnail of a run of
    // links without text.
    for (const std::size_t s : m.src) {
        const std::size_t b = s + kSrc.size();
        const Cut address = addresses.At(b);

        // The caption comes from the earliest title, alt or link end after this src's "<img"
        // (from the start when there is none), wherever in the fragment that marker is.
        const std::size_t img = LastBefore(m.img, b, kImg.size());
        const std::size_t from = img == npos ? 0 : img;
        std::size_t mark = npos;
        CaptionSource source = CaptionSource::None;
        if (const std::size_t t = NextFrom(m.title, from); t != npos) {
            mark = t;
            source = CaptionSource::Title;
        }
        if (const std::size_t a = NextFrom(m.alt, from);
            a != npos && (source == CaptionSource::None || a < mark)) {
            mark = a;
            source = CaptionSource::Alt;
        }
        if (const std::size_t w = NextFrom(m.linkEnd, from);
            w != npos && (source == CaptionSource::None || w < mark)) {
            mark = w;
            source = CaptionSource::LinkText;
        }

        std::string caption;
        switch (source) {
            case CaptionSource::Title:
                caption = captions.At(mark + kTitle.size()).value;
                break;
            case CaptionSource::Alt:
                caption = captions.At(mark + kAlt.size()).value;
                break;
            case CaptionSource::LinkText:
                caption = std::string(TextBefore(h, m, mark));
                if (caption.empty()) {
                    // A link that holds only the picture: the next link's text names it.
                    const std::size_t next = NextFrom(m.linkEnd, mark + kLinkEnd.size() + 1);
                    if (next != npos) caption = WithoutQuotes(TextBefore(h, m, next));
                }
                break;
            case CaptionSource::None:
                // Nothing names this picture; a caption of an earlier picture is not carried
                // over, since it would be cut from inside or before this picture's own tag.
                break;
        }

        list.AppendPicture(address.value, caption);
        list.UpdatePictureCount();
    }
}

std::vector<std::string> LinkPass(std::string_view h, const Markers& m) {
    std::vector<std::string> links;
    std::unordered_set<std::string> seen;
    ValueCutter cutter(h, true);
    std::size_t e = NextFrom(m.href, 0);
    while (e != npos) {
        Cut link = cutter.At(e + kHref.size());
        // A link without a terminator still moves the scan on, past this "href=".
        const std::size_t resume = link.terminator != npos ? link.terminator : e + 1;
        if (seen.insert(link.value).second) links.push_back(std::move(link.value));
        e = NextFrom(m.href, resume);
    }
    return links;
}

}  // namespace

ExtractResult ExtractFromHtml(std::string_view html, bool followLinks, download::PictureList& list,
                              text::CodePage cp) {
    // Markers are searched in a lower-cased copy of the same length, so that a position found
    // there cuts the value out of the fragment with the page's own capitals.
    const std::string lower = text::AsciiLower(html, cp);
    const text::CharStarts starts(html, cp);
    const Markers markers = CollectMarkers(lower, starts, followLinks);

    PicturePass(html, markers, list);

    ExtractResult result;
    if (followLinks) {
        result.links = LinkPass(html, markers);
        result.linkPassRan = true;
    }
    return result;
}

}  // namespace vantrel::picking
