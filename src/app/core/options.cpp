/*
 * Options reads every table row from the profile once, in the constructor. It keeps each value as
 * its stored text in values_, at the same index as its row. Get reparses that text; Set and
 * SetFromText validate through ParseOptionText, then Store updates the value under the mutex,
 * writes it to the profile and calls the listeners. Only values_ is guarded by the mutex; the
 * profile write and the listener list are not.
 */
#include "app/core/options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "text/ascii.h"
#include "text/text.h"

namespace vantrel::app {
namespace {

// Blanks here are space, tab, CR and LF.
std::string_view TrimAscii(std::string_view s) {
    return text::TrimAscii(s, " \t\r\n");
}

// std::from_chars takes no '+' sign, so one is dropped here first; "+" alone and "++5" fail. The
// whole text must be consumed, so "12x" fails, and a value past the long long range fails too.
bool ParseWholeNumber(std::string_view s, long long& value) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

// The settings file drops blanks around a value and one pair of quotes around it; a text that
// starts or ends with either goes in quoted, so that it comes back as it was typed.
std::string ProfileForm(const OptionEntry& entry, const std::string& stored) {
    // Only text and folder values are quoted; the other kinds are stored in a form that has no
    // blanks or quotes to lose. " a" is written as "\" a\"", and 'x' as "\"'x'\"", so removing one
    // pair of quotes on reading gives back the typed text.
    if (entry.kind != OptionKind::Text && entry.kind != OptionKind::Folder) return stored;
    if (stored.empty()) return stored;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    const bool quoted = stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'') &&
                        stored.back() == stored.front();
    if (blank(stored.front()) || blank(stored.back()) || quoted) return '"' + stored + '"';
    return stored;
}

}  // namespace

std::string DefaultOptionText(const OptionEntry& entry) {
    switch (entry.kind) {
        case OptionKind::Boolean:
            return entry.defaultNumber != 0 ? "1" : "0";
        case OptionKind::Integer:
            return std::to_string(entry.defaultNumber);
        case OptionKind::Text:
        case OptionKind::Folder:
        case OptionKind::Choice:
            break;
    }
    return std::string(entry.defaultText);
}

bool ParseOptionText(const OptionEntry& entry, std::string_view text, std::string& stored) {
    switch (entry.kind) {
        case OptionKind::Boolean: {
            // " TRUE" is stored as "1"; anything else, such as "yes", is refused.
            const std::string word = text::AsciiLower(TrimAscii(text), text::CodePage::Utf8);
            if (word == "1" || word == "true") {
                stored = "1";
            } else if (word == "0" || word == "false") {
                stored = "0";
            } else {
                return false;
            }
            return true;
        }
        case OptionKind::Integer: {
            long long value = 0;
            if (!ParseWholeNumber(TrimAscii(text), value)) return false;
            // The range is checked after parsing: for 失败重试次数, "11" is refused.
            if (value < entry.minimum || value > entry.maximum) return false;
            stored = std::to_string(value);
            return true;
        }
        case OptionKind::Text:
            stored.assign(text);
            return true;
        case OptionKind::Folder:
            // A relative folder would depend on where the program was started from.
            if (!text.empty() && text.front() != '/') return false;
            if (text.find('\0') != std::string_view::npos) return false;
            stored.assign(text);
            return true;
        case OptionKind::Choice: {
            const std::string wanted = text::AsciiLower(TrimAscii(text), text::CodePage::Utf8);
            // The stored text takes the table's spelling: "english" is stored as "English".
            for (const std::string_view choice : entry.choices) {
                if (text::AsciiLower(choice, text::CodePage::Utf8) == wanted) {
                    stored.assign(choice);
                    return true;
                }
            }
            return false;
        }
    }
    // Reached only by a kind value outside the enumerators listed above.
    return false;
}

Options::Options(Profile profile, std::span<const OptionEntry> table)
    : profile_(std::move(profile)), table_(table) {
    // The values sit at the same indexes as the table rows, so one index from IndexOf serves both.
    values_.reserve(table_.size());
    for (const OptionEntry& entry : table_) {
        std::string stored;
        const std::optional<std::string> read = profile_.ReadIfPresent(kSection, entry.key);
        // A missing or invalid value falls back to the default in memory only; the settings file
        // is not rewritten here.
        if (!read || !ParseOptionText(entry, *read, stored)) {
            stored = DefaultOptionText(entry);
        }
        values_.push_back(std::move(stored));
    }
}

std::size_t Options::IndexOf(std::string_view key) const {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        // The first row with the key wins, and the table size stands for "not found".
        if (table_[i].key == key) return i;
    }
    return table_.size();
}

const OptionEntry* Options::Find(std::string_view key) const {
    const std::size_t i = IndexOf(key);
    return i < table_.size() ? &table_[i] : nullptr;
}

std::string Options::StoredText(std::string_view key) const {
    const std::size_t i = IndexOf(key);
    // table_ never changes after construction, so the lookup needs no lock; only the read of
    // values_ does.
    if (i == table_.size()) return {};
    const std::lock_guard<std::mutex> lock(mutex_);
    return values_[i];
}

bool Options::Get(OptionKey<OptionKind::Boolean> key) const {
    return StoredText(key.key) == "1";
}

long long Options::Get(OptionKey<OptionKind::Integer> key) const {
    long long value = 0;
    // Integer texts are written by std::to_string and so parse back; should one not, the result is
    // 0.
    ParseWholeNumber(StoredText(key.key), value);
    return value;
}

std::string Options::Get(OptionKey<OptionKind::Text> key) const {
    return StoredText(key.key);
}

std::string Options::Get(OptionKey<OptionKind::Folder> key) const {
    return StoredText(key.key);
}

std::string Options::Get(OptionKey<OptionKind::Choice> key) const {
    return StoredText(key.key);
}

bool Options::Set(OptionKey<OptionKind::Boolean> key, bool value) {
    return SetFromText(key.key, value ? "1" : "0");
}

bool Options::Set(OptionKey<OptionKind::Integer> key, long long value) {
    // The number goes through text so that the range check in ParseOptionText applies to it.
    return SetFromText(key.key, std::to_string(value));
}

bool Options::Set(OptionKey<OptionKind::Text> key, std::string_view value) {
    return SetFromText(key.key, value);
}

bool Options::Set(OptionKey<OptionKind::Folder> key, std::string_view value) {
    return SetFromText(key.key, value);
}

bool Options::Set(OptionKey<OptionKind::Choice> key, std::string_view value) {
    return SetFromText(key.key, value);
}

bool Options::SetFromText(std::string_view key, std::string_view text) {
    const std::size_t i = IndexOf(key);
    if (i == table_.size()) return false;
    std::string stored;
    if (!ParseOptionText(table_[i], text, stored)) return false;
    return Store(i, std::move(stored));
}

bool Options::Store(std::size_t index, std::string stored) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // An equal value reports success without writing to the file or calling the listeners.
        if (values_[index] == stored) return true;
        // stored is copied, not moved, because the profile write below still needs it.
        values_[index] = stored;
    }
    // A failed write is not reported: the value holds for this run.
    profile_.Write(kSection, table_[index].key, ProfileForm(table_[index], stored));
    // A listener may add or remove listeners; call a copy.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) listener(table_[index].key);
    return true;
}

int Options::AddListener(std::function<void(std::string_view key)> listener) {
    // Ids start at 1, only ever increase, and are never reused.
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Options::RemoveListener(int id) {
    // An unknown id leaves the list as it is.
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace vantrel::app
