/*
 * Decides whether the links of found thumbnails are taken as pictures in their place.
 * LinksLookAlike reduces each address to a shape: scheme, host, folders and file with numbers
 * blurred, and sorted query names. It requires one shape for all the links. ChooseLinkedPictures
 * then asks the window's check about a spread sample from LinkSample, widens to every link only
 * when the sample's answers are mixed, and returns which links to take. LinkedPicturesHtml writes
 * the links taken as img tags, which the scanner reads like any other fragment.
 */
#include "picking/picture_links.h"

#include <algorithm>

namespace vantrel::picking {

namespace {

// Letter case folded for the ASCII letters, byte by byte: the shapes compared are made alike.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool HasDigit(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A folder or file name as a member of a series: numbers and ids stand for any other.
std::string SegmentShape(std::string_view segment) {
    // Examples: "2023" gives "#", "img12a" gives "#x", "Gallery" gives "gallery".
    if (AllDigits(segment)) return "#";
    if (HasDigit(segment)) return "#x";
    return Lower(segment);
}

// What the addresses of one series share; empty for an address that cannot be one (no web
// address, a web page by its extension).
std::string Shape(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return {};
    const std::string schemeName = Lower(address.substr(0, scheme));
    if (schemeName != "http" && schemeName != "https") return {};
    std::string_view rest = address.substr(scheme + 3);
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    std::string_view query;
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    std::string_view path =
        slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

    std::string shape = schemeName + "://" + Lower(host);
    const std::size_t lastSlash = path.rfind('/');
    const std::string_view folders =
        lastSlash == std::string_view::npos ? path : path.substr(0, lastSlash);
    const std::string_view file =
        lastSlash == std::string_view::npos ? std::string_view() : path.substr(lastSlash + 1);
    // The folders begin with "/", so each pass takes the segment after the slash at `from`. A path
    // such as "/file" has no folders and adds nothing here.
    for (std::size_t from = 0; from < folders.size();) {
        std::size_t to = folders.find('/', from + 1);
        if (to == std::string_view::npos) to = folders.size();
        shape += '/';
        shape += SegmentShape(folders.substr(from + 1, to - from - 1));
        from = to;
    }
    const std::size_t dot = file.rfind('.');
    const std::string extension =
        dot == std::string_view::npos ? std::string() : Lower(file.substr(dot + 1));
    for (const char* page : {"html", "htm", "shtml", "xhtml"}) {
        if (extension == page) return {};
    }
    shape += "/*." + extension + (HasDigit(file) ? "#" : SegmentShape(file));

    std::vector<std::string> names;
    // Only names are kept, values are dropped. A trailing "&" adds an empty name, and repeated
    // names stay repeated, so they must repeat alike in every link.
    for (std::size_t from = 0; from <= query.size() && !query.empty();) {
        std::size_t to = query.find('&', from);
        if (to == std::string_view::npos) to = query.size();
        const std::string_view pair = query.substr(from, to - from);
        names.emplace_back(pair.substr(0, pair.find('=')));
        from = to + 1;
    }
    std::sort(names.begin(), names.end());
    shape += '?';
    for (const std::string& name : names) shape += name + "&";
    return shape;
}

std::string EscapeAddress(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (const char c : address) {
        // Only the three characters that would end or break the double-quoted src value are
        // percent-encoded; every other byte of the address passes through as it is.
        if (c == '"')
            out += "%22";
        else if (c == '<')
            out += "%3C";
        else if (c == '>')
            out += "%3E";
        else
            out += c;
    }
    return out;
}

std::string EscapeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
            // The scanner decodes character references in a caption that holds "&", so these
            // entities give back the caption's own text.
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

bool LinksLookAlike(const std::vector<std::string>& addresses) {
    // A single address qualifies whenever it has a shape; an empty list never does.
    if (addresses.empty()) return false;
    const std::string first = Shape(addresses.front());
    if (first.empty()) return false;
    return std::all_of(addresses.begin() + 1, addresses.end(),
                       [&first](const std::string& a) { return Shape(a) == first; });
}

std::vector<std::size_t> LinkSample(std::size_t n, std::size_t most) {
    std::vector<std::size_t> sample;
    if (n == 0 || most == 0) return sample;
    if (n <= most) {
        for (std::size_t i = 0; i < n; ++i) sample.push_back(i);
        return sample;
    }
    // The positions are spread evenly from 0 to n-1: n=10 with most=4 gives 0, 3, 6, 9. With
    // most=1 the divisor is held at 1, which leaves only position 0.
    for (std::size_t k = 0; k < most; ++k)
        sample.push_back(k * (n - 1) / (most - 1 > 0 ? most - 1 : 1));
    sample.erase(std::unique(sample.begin(), sample.end()), sample.end());
    return sample;
}

LinkedChoice ChooseLinkedPictures(const std::vector<LinkedPicture>& linked, const std::string& page,
                                  PictureLinkCheck& check) {
    LinkedChoice choice;
    std::vector<std::string> addresses;
    addresses.reserve(linked.size());
    for (const LinkedPicture& l : linked) addresses.push_back(l.link);
    if (!LinksLookAlike(addresses)) return choice;

    const std::vector<std::size_t> sample = LinkSample(addresses.size());
    std::vector<std::string> asked;
    for (const std::size_t i : sample) asked.push_back(addresses[i]);
    const std::optional<std::vector<LinkAnswer>> first = check.AnswersWithPicture(asked, page);
    if (!first) {
        choice.windowClosing = true;
        return choice;
    }
    // A link not yet asked keeps the answer Unknown, and Unknown counts as not a picture.
    std::vector<LinkAnswer> answers(addresses.size(), LinkAnswer::Unknown);
    std::size_t pictures = 0;
    // Only as many answers as came back are used; a shorter reply leaves the remaining sampled
    // links Unknown.
    for (std::size_t k = 0; k < sample.size() && k < first->size(); ++k) {
        answers[sample[k]] = (*first)[k];
        pictures += (*first)[k] == LinkAnswer::Picture ? 1 : 0;
    }
    // When no sampled link is a picture, the others are never asked. When every sampled answer is
    // a picture, all links are taken without asking the rest.
    if (pictures == 0) return choice;
    if (pictures == sample.size()) {
        // Links of one series that all answered alike: the others answer as they did.
        choice.take.assign(addresses.size(), true);
        return choice;
    }

    // Answers that differ: every link is asked.
    std::vector<std::size_t> rest;
    std::vector<std::string> restAddresses;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // The sample holds at most kLinkSample positions here, so this search stays short.
        if (std::find(sample.begin(), sample.end(), i) != sample.end()) continue;
        rest.push_back(i);
        restAddresses.push_back(addresses[i]);
    }
    if (!rest.empty()) {
        const std::optional<std::vector<LinkAnswer>> more =
            check.AnswersWithPicture(restAddresses, page);
        if (!more) {
            choice.windowClosing = true;
            return choice;
        }
        for (std::size_t k = 0; k < rest.size() && k < more->size(); ++k) {
            answers[rest[k]] = (*more)[k];
            pictures += (*more)[k] == LinkAnswer::Picture ? 1 : 0;
        }
    }
    // At least half the links must answer with a picture: of 10 links, 5 are enough and 4 are not.
    // Then only the links that answered Picture are taken.
    if (pictures * 2 < addresses.size()) return choice;
    choice.take.resize(addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i)
        choice.take[i] = answers[i] == LinkAnswer::Picture;
    return choice;
}

std::string LinkedPicturesHtml(const std::vector<LinkedPicture>& linked,
                               const std::vector<bool>& take) {
    std::string html;
    // Positions past the end of the shorter vector are left out. Each line carries " src=" and "
    // alt=" with their leading spaces, which the scanner's markers need, and the alt becomes the
    // picture's caption.
    for (std::size_t i = 0; i < linked.size() && i < take.size(); ++i) {
        if (!take[i]) continue;
        html += "<img src=\"" + EscapeAddress(linked[i].link) + "\" alt=\"" +
                EscapeText(linked[i].caption) + "\">\n";
    }
    return html;
}

}  // namespace vantrel::picking
