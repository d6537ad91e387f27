// The saved pending list: any bytes read as a whole list or as damaged, never half; a list
// written is read back exactly; a written list cut short or with one byte changed is damaged,
// never read as a different list.
//
// Input: option byte (unused), then NUL-separated texts: the first is a file's content to read;
// the rest are pairs of address and caption for a list to write. The last text's final byte
// position (modulo the written length) says where to cut and which byte to change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/saved_list.h"
#include "fuzz_input.h"

namespace {

using namespace vantrel::app;
using vantrel::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::Input input(data, size);
    const std::string_view content = input.Next();

    const SavedListContent read = ParseSavedList(content);
    Check(read.status != SavedListStatus::Missing, "text read is a list or damaged");
    if (read.status == SavedListStatus::Damaged) {
        Check(read.pictures.empty(), "a damaged list yields no pictures");
    } else {
        const SavedListContent again = ParseSavedList(SavedListText(read.pictures));
        Check(again.status == SavedListStatus::Read && again.pictures == read.pictures,
              "a list read is written back as the same list");
    }

    // The checklist never holds a picture without an address.
    std::vector<SavedPicture> pictures;
    std::size_t seed = 0;
    for (std::string_view address = input.Next(); !input.Rest().empty() || !address.empty();
         address = input.Next()) {
        const std::string_view caption = input.Next();
        seed = seed * 31 + address.size() + caption.size();
        // Some pictures keep a page and a title too, made of the same texts.
        if (!address.empty()) {
            pictures.push_back({std::string(address), std::string(caption),
                                seed % 2 == 1 ? std::string(caption) : std::string(),
                                seed % 3 == 0 ? std::string(address) : std::string()});
        }
    }
    const std::string text = SavedListText(pictures);
    const SavedListContent back = ParseSavedList(text);
    Check(back.status == SavedListStatus::Read && back.pictures == pictures,
          "a written list reads back exactly", text);

    const std::size_t at = seed % text.size();
    Check(ParseSavedList(std::string_view(text).substr(0, at)).status == SavedListStatus::Damaged,
          "a list cut short is damaged", text.substr(0, at));
    std::string changed = text;
    changed[at] = static_cast<char>(changed[at] ^ static_cast<char>(1 + seed % 255));
    const SavedListContent changedRead = ParseSavedList(changed);
    Check(changedRead.status == SavedListStatus::Damaged, "a list with a byte changed is damaged",
          changed);
    return 0;
}
