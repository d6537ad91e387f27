/*
 * Turns the pending pictures into a versioned text and back, and loads and stores that text as a
 * file. SavedListText writes the first line, one escaped line per picture and an end line with the
 * count and a text::Fnv1a sum of every byte before it. ParseSavedList checks the first and end
 * lines around the entries, so any mismatch yields Damaged with no pictures at all. LoadSavedList
 * moves a damaged file aside, and StoreSavedList makes the folders and writes the file atomically.
 */
#include "app/core/saved_list.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "text/atomic_file.h"
#include "text/field_escape.h"
#include "text/fnv1a.h"
#include "text/user_folders.h"
#include "text/whole_file.h"

namespace vantrel::app {

namespace {

constexpr std::string_view kFirstLine = "vantrel pending 1\n";
constexpr std::string_view kEndWord = "end ";
// A list this large is no list of ours: reading stops before it holds the memory.
constexpr std::size_t kLargestFile = std::size_t{1} << 31;

std::string EndLine(std::size_t count, std::uint64_t sum) {
    char line[64];
    // %016llx pads the sum to 16 hex digits, so a given count and sum make one exact string, which
    // ParseSavedList compares whole, newline included.
    std::snprintf(line, sizeof line, "end %zu %016llx\n", count,
                  static_cast<unsigned long long>(sum));
    return line;
}

constexpr std::string_view kFactsName = "facts=";

std::string FactsField(const pictures::PictureFacts& facts) {
    return std::string(kFactsName) + std::to_string(facts.width) + "," +
           std::to_string(facts.height) + "," + std::to_string(facts.bytes) + "," +
           std::string(pictures::PictureTypeName(facts.type)) + "," +
           std::to_string(static_cast<int>(facts.notPicture)) + "," + std::to_string(facts.status);
}

// Facts as FactsField wrote them; anything else leaves `facts` as it is.
void ReadFactsField(std::string_view field, pictures::PictureFacts& facts) {
    // ReadNamedFields only calls this on a value that starts with kFactsName, so this just skips
    // the name.
    field.remove_prefix(kFactsName.size());
    std::string_view parts[6];
    // Splits at the first five commas; a missing part comes out empty and fails below, and
    // anything after a sixth comma stays in field and fails the empty check.
    for (std::string_view& part : parts) {
        const std::size_t comma = field.find(',');
        part = field.substr(0, comma);
        field = comma == std::string_view::npos ? std::string_view() : field.substr(comma + 1);
    }
    const auto number = [](std::string_view digits, long long most) -> std::optional<long long> {
        // At most 18 digits keeps n * 10 within long long, because 18 nines are below 2^63.
        if (digits.empty() || digits.size() > 18) return std::nullopt;
        long long n = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n > most) return std::nullopt;
        return n;
    };
    const auto width = number(parts[0], 0xFFFFFFFFLL);
    const auto height = number(parts[1], 0xFFFFFFFFLL);
    // "-1" is taken as its own spelling for bytes; any other negative fails the digit check.
    const auto bytes =
        parts[2] == "-1" ? std::optional<long long>(-1) : number(parts[2], 0x7FFFFFFFFFFFFFFFLL);
    // The bound keeps the later cast to NotPicture within 0 to Other.
    const auto notPicture = number(parts[4], static_cast<int>(pictures::NotPicture::Other));
    const auto status = number(parts[5], 999);
    if (!width || !height || !bytes || !notPicture || !status || !field.empty()) return;
    facts.width = static_cast<std::uint32_t>(*width);
    facts.height = static_cast<std::uint32_t>(*height);
    facts.bytes = *bytes;
    facts.type = pictures::PictureTypeFromName(parts[3]);
    facts.notPicture = static_cast<pictures::NotPicture>(*notPicture);
    facts.status = static_cast<std::uint16_t>(*status);
    // Only a field that parsed whole marks the facts settled, and only settled facts are written
    // back by SavedListText.
    facts.settled = true;
}

constexpr std::string_view kPageField = "page=";
constexpr std::string_view kTitleField = "title=";

void AppendNamedField(std::string_view name, std::string_view value, std::string& text) {
    // An empty value is left out, and a missing field reads back as empty, so a write and a read
    // give the same picture.
    if (value.empty()) return;
    text += '\t';
    text += name;
    text::AppendEscapedField(value, text);
}

// The fields after the caption; false when one is not a field of ours at all.
bool ReadNamedFields(std::string_view fields, SavedPicture& picture) {
    while (!fields.empty()) {
        const std::size_t tab = fields.find('\t');
        const std::string_view field = fields.substr(0, tab);
        fields = tab == std::string_view::npos ? std::string_view() : fields.substr(tab + 1);
        std::string value;
        // The whole field is unescaped, name included; the names hold no escaped character, so the
        // raw prefix test and the unescaped substr agree.
        if (!text::UnescapeField(field, value)) return false;
        if (field.substr(0, kPageField.size()) == kPageField) {
            picture.page = value.substr(kPageField.size());
        } else if (field.substr(0, kTitleField.size()) == kTitleField) {
            picture.pageTitle = value.substr(kTitleField.size());
        } else if (value.starts_with(kFactsName)) {
            ReadFactsField(value, picture.facts);
        }
        // Any other name is a later version's; what it holds is not ours to judge.
    }
    return true;
}

// A Damaged content with no pictures and no set-aside path; LoadSavedList fills in the path.
SavedListContent Damaged() {
    SavedListContent content;
    content.status = SavedListStatus::Damaged;
    return content;
}

}  // namespace

std::string SavedListText(const std::vector<SavedPicture>& pictures) {
    std::string text(kFirstLine);
    for (const SavedPicture& picture : pictures) {
        text::AppendEscapedField(picture.address, text);
        text += '\t';
        text::AppendEscapedField(picture.caption, text);
        AppendNamedField(kPageField, picture.page, text);
        AppendNamedField(kTitleField, picture.pageTitle, text);
        if (picture.facts.settled) {
            text += '\t';
            text::AppendEscapedField(FactsField(picture.facts), text);
        }
        text += '\n';
    }
    // The sum covers the first line too, which is exactly the body ParseSavedList hashes.
    text += EndLine(pictures.size(), text::Fnv1a(text));
    return text;
}

SavedListContent ParseSavedList(std::string_view text) {
    // A text with no final newline has no complete end line; the empty test is already implied by
    // the prefix test.
    if (text.substr(0, kFirstLine.size()) != kFirstLine || text.empty() || text.back() != '\n') {
        return Damaged();
    }
    // The last line closes the list and vouches for everything before it.
    const std::size_t endStart = text.rfind('\n', text.size() - 2);
    // Searching from size - 2 skips the final newline to find the one before the end line. A text
    // of only the first line finds none; with an empty list endStart is 17 and body is just the
    // first line.
    if (endStart == std::string_view::npos || endStart + 1 < kFirstLine.size()) return Damaged();
    const std::string_view body = text.substr(0, endStart + 1);
    const std::string_view endLine = text.substr(endStart + 1);
    if (endLine.substr(0, kEndWord.size()) != kEndWord) return Damaged();

    SavedListContent content;
    // The body ends with a newline, so each find below succeeds and start lands exactly on
    // body.size() after the last entry.
    std::size_t start = kFirstLine.size();
    while (start < body.size()) {
        const std::size_t end = body.find('\n', start);
        const std::string_view line = body.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        // Each entry needs the tab after its address; an empty address is rejected below.
        if (tab == std::string_view::npos) return Damaged();
        const std::size_t fieldsTab = line.find('\t', tab + 1);
        // With no second tab the length wraps to a huge value and substr takes the rest of the
        // line.
        const std::string_view caption = line.substr(tab + 1, fieldsTab - (tab + 1));
        const std::string_view fields =
            fieldsTab == std::string_view::npos ? std::string_view() : line.substr(fieldsTab + 1);
        SavedPicture picture;
        if (!text::UnescapeField(line.substr(0, tab), picture.address) ||
            !text::UnescapeField(caption, picture.caption) || picture.address.empty() ||
            !ReadNamedFields(fields, picture)) {
            return Damaged();
        }
        content.pictures.push_back(std::move(picture));
    }
    // Count and sum are checked only after every entry parsed, and a mismatch discards them all.
    if (endLine != EndLine(content.pictures.size(), text::Fnv1a(body))) return Damaged();
    content.status = SavedListStatus::Read;
    return content;
}

SavedListContent LoadSavedList(const std::string& path) {
    struct stat st {};
    // Any stat failure, not only a missing file, reports Missing and leaves the path alone.
    if (::stat(path.c_str(), &st) != 0) return {};
    SavedListContent content = Damaged();
    // Anything that is not a regular file, or is larger than kLargestFile, stays Damaged without
    // being read.
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= kLargestFile) {
        const std::optional<std::string> bytes = text::ReadWholeFile(path, kLargestFile);
        if (bytes) content = ParseSavedList(*bytes);
    }
    if (content.status == SavedListStatus::Damaged) {
        const std::string aside = path + ".damaged";
        // A failed rename leaves setAside empty and the file where it was.
        if (std::rename(path.c_str(), aside.c_str()) == 0) content.setAside = aside;
    }
    return content;
}

bool StoreSavedList(const std::string& path, const std::vector<SavedPicture>& pictures) {
    const std::size_t slash = path.rfind('/');
    // For "/a/b/list.txt" this makes "/a" then "/a/b"; mkdir results are ignored, so a folder that
    // could not be made shows only as a failed write.
    if (slash != std::string::npos && slash > 0) {
        // Each level in turn; an existing one is fine.
        for (std::size_t p = path.find('/', 1); p != std::string::npos && p <= slash;
             p = path.find('/', p + 1)) {
            ::mkdir(path.substr(0, p).c_str(), 0700);
        }
    }
    // Mode 0600 lets only the owner read the list.
    return text::WriteFileAtomically(path, SavedListText(pictures), 0600) ==
           text::WriteStatus::Written;
}

std::size_t RemoveStaleSavedListTemporaries(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The list's folder: "." when the path has no slash, "/" when the file sits at the root.
    return text::RemoveStaleTemporaryFiles(
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash)));
}

std::string DefaultSavedListPath() {
    return text::ProgramStateFolder() + "/pending.txt";
}

}  // namespace vantrel::app
