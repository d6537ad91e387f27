/*
 * Turns a user's file name template into a picture's sub-folders and file name. The constructor
 * parses the template text once into pieces of literal text and fields, and stops at the first
 * unmatched brace or unknown field, recording which. Apply fills the pieces from one picture's
 * fields, closes a folder name at each "/" field, and makes the rest the file name with ".jpg".
 * NamePicture joins the two: with an empty template it falls back to PictureFileName, otherwise it
 * makes the sub-folders inside the host folder, which changes the FolderResult it is given.
 * OriginalFileName and TodayText supply the name and date fields.
 */
#include "download/name_template.h"

#include <ctime>

#include "download/local_path.h"
#include "text/text.h"

namespace vantrel::download {

namespace {

// More digits than any position has; a wider field is no template of ours.
constexpr int kWidestPosition = 20;
constexpr std::string_view kExtension = ".jpg";

// Cuts `name` to `room` bytes on a character boundary.
void CutTo(std::string& name, std::size_t room) {
    if (name.size() <= room) return;
    const text::CharStarts starts(name, text::SystemCodePage());
    // Walks back to a character start so a double-byte character is never split: with single bytes
    // at 0 to 2, a two-byte character at 3 and 4, and room 4, index 4 is a trail byte and the name
    // keeps 3 bytes.
    std::size_t cut = room;
    while (cut > 0 && !starts.IsStart(cut)) --cut;
    name.resize(cut);
}

// One part of the path (a sub-folder, or the file name without its extension) made safe: no
// separator from anyone's content, no leading dot, never empty, never longer than `room`.
std::string SafePart(std::string_view part, std::size_t room) {
    std::string safe = SafeCaption(part);
    // An empty part would give a folder with no name, which OpenSubFolder refuses, or a file name
    // that is only ".jpg".
    if (safe.empty()) safe.push_back('_');
    CutTo(safe, room);
    return safe;
}

// -1 for anything but a hex digit, so Decoded keeps such a "%" as it is.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        // low and high bound only the first continuation byte: E0 needs A0 or more (no overlong
        // form), ED stops at 9F (no surrogate), F0 needs 90 or more, and F4 stops at 8F (nothing
        // past U+10FFFF).
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is not UTF-8.
        if (i + length > s.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if (t < (k == 1 ? low : 0x80) || t > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

// An address writes a file called 图.jpg as %E5%9B%BE.jpg: the name is read back as the server
// calls the file, unless the bytes it gives are no text of the system's code page, when it stays
// as the address writes it.
std::string Decoded(std::string_view name) {
    std::string bytes;
    bool changed = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both hex digits must be there: a trailing "%4" stays literal. "%E5%9B%BE.jpg" gives
        // three bytes followed by ".jpg".
        if (name[i] == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 &&
            HexValue(name[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
            i += 2;
            changed = true;
        } else {
            bytes += name[i];
        }
    }
    if (!changed) return bytes;
    // Only a UTF-8 system checks the bytes: "%FF.jpg" decodes to a lone 0xFF, which is no UTF-8,
    // so the name stays "%FF.jpg".
    if (text::SystemCodePage() == text::CodePage::Utf8 && !IsUtf8(bytes)) return std::string(name);
    return bytes;
}

}  // namespace

NameTemplate::NameTemplate(std::string_view text) {
    struct Known {
        std::string_view name;
        Field field;
    };
    // Each field also has an English name, for the window in English.
    static constexpr Known kFields[] = {
        {"标题", Field::Caption},
        {"序号", Field::Position},
        {"网站", Field::Site},
        {"网页标题", Field::PageTitle},
        {"原文件名", Field::OriginalName},
        {"日期", Field::Date},
        {"/", Field::Folder},
        {"caption", Field::Caption},
        {"position", Field::Position},
        {"site", Field::Site},
        {"page title", Field::PageTitle},
        {"file name", Field::OriginalName},
        {"date", Field::Date},
    };
    std::vector<Piece> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        // When the next brace is not at i, everything up to it, or to the end, is literal text.
        if (open != i) {
            const std::size_t end = open == std::string_view::npos ? text.size() : open;
            pieces.push_back({Field::Text, std::string(text.substr(i, end - i)), 0});
            i = end;
            continue;
        }
        const std::size_t close = text.find('}', open + 1);
        const std::size_t nextOpen = text.find('{', open + 1);
        // A "{" with no "}", or a second "{" before its "}", is an error: for "a{b{c}" errorPart_
        // is "{b".
        if (close == std::string_view::npos || nextOpen < close) {
            error_ = Error::OpenBrace;
            errorPart_ =
                std::string(text.substr(open, (nextOpen < close ? nextOpen : close) - open));
            return;
        }
        std::string_view name = text.substr(open + 1, close - open - 1);
        Piece piece;
        bool known = false;
        const std::size_t colon = name.find(':');
        if (colon != std::string_view::npos &&
            (name.substr(0, colon) == "序号" || name.substr(0, colon) == "position")) {
            // "{序号:03}": the digits give the width; a leading 0 is how users are used to it.
            const std::string_view digits = name.substr(colon + 1);
            int width = 0;
            // At most three digits, then 1 to 20: "{序号:0}" or "{序号:}" is reported as an unknown
            // field.
            bool valid = !digits.empty() && digits.size() <= 3;
            for (const char c : digits) {
                valid = valid && c >= '0' && c <= '9';
                if (valid) width = width * 10 + (c - '0');
            }
            if (valid && width >= 1 && width <= kWidestPosition) {
                piece = {Field::Position, {}, width};
                known = true;
            }
        } else {
            for (const Known& k : kFields) {
                if (k.name == name) {
                    piece.field = k.field;
                    known = true;
                }
            }
        }
        if (!known) {
            error_ = Error::UnknownField;
            errorPart_ = std::string(text.substr(open, close + 1 - open));
            return;
        }
        // Lets NamePicture read the clock only for templates that show the date.
        usesDate_ = usesDate_ || piece.field == Field::Date;
        pieces.push_back(std::move(piece));
        i = close + 1;
    }
    // Reached only when the whole text parsed; on an error the constructor returns earlier and
    // pieces_ keeps its default.
    pieces_ = std::move(pieces);
}

NameTemplate::Name NameTemplate::Apply(const Fields& fields) const {
    Name name;
    std::string part;
    // Each field value goes through SafeCaption, so a "/" inside a caption never makes a folder;
    // literal text is made safe with the whole part by SafePart.
    for (const Piece& piece : pieces_) {
        switch (piece.field) {
            case Field::Text:
                part += piece.text;
                break;
            case Field::Caption:
                part += SafeCaption(fields.caption);
                break;
            case Field::Position: {
                std::string digits = std::to_string(fields.position);
                // Pads but never cuts: position 7 with width 3 gives "007", position 1234 stays
                // "1234".
                if (digits.size() < static_cast<std::size_t>(piece.width))
                    digits.insert(0, static_cast<std::size_t>(piece.width) - digits.size(), '0');
                part += digits;
                break;
            }
            case Field::Site:
                part += SafeCaption(fields.site);
                break;
            case Field::PageTitle:
                part += SafeCaption(fields.pageTitle);
                break;
            case Field::OriginalName:
                part += SafeCaption(OriginalFileName(fields.address));
                break;
            case Field::Date:
                part += SafeCaption(fields.date);
                break;
            case Field::Folder:
                // Each "/" closes one folder: "{site}/{caption}" gives the folder of the site and
                // a file named by the caption; "//" gives a folder "_".
                name.folders.push_back(SafePart(part, kMaxFileNameBytes));
                part.clear();
                break;
        }
    }
    // Leaves four bytes for ".jpg", so the whole name stays within kMaxFileNameBytes.
    name.fileName = SafePart(part, kMaxFileNameBytes - kExtension.size());
    name.fileName += kExtension;
    return name;
}

std::string NamePicture(const NameTemplate& nameTemplate, FolderResult& folder,
                        std::size_t position, const pictures::PictureRecord& record,
                        std::string_view address) {
    if (nameTemplate.Empty()) return PictureFileName(position, record.caption);
    const std::string date = nameTemplate.UsesDate() ? TodayText() : std::string();
    NameTemplate::Name name = nameTemplate.Apply(
        {record.caption, position, folder.name, record.pageTitle, address, date});
    // A folder that could not be made is left in folder.ready for the caller to see.
    EnterSubFolders(folder, name.folders);
    return std::move(name.fileName);
}

std::string OriginalFileName(std::string_view address) {
    const std::size_t scheme = address.find("://");
    std::string_view path = scheme == std::string_view::npos ? address : address.substr(scheme + 3);
    path = path.substr(0, path.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    // Without a path there is no file name: "http://a.test" names the host only.
    if (slash == std::string_view::npos) return {};
    std::string last = Decoded(path.substr(slash + 1));
    const std::size_t dot = last.rfind('.');
    // dot > 0 keeps a name like ".hidden" whole rather than leaving it empty.
    if (dot != std::string::npos && dot > 0) last.resize(dot);
    return last;
}

std::string TodayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    // "YYYY-MM-DD" of the local date is ten characters and fits the buffer with its terminator.
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace vantrel::download
