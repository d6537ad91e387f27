/*
 * Gives the fuzz harnesses a loud stop and one shared scratch folder. Fail prints the broken rule
 * and an escaped detail, then aborts; ScratchFolder makes its folder on the first call, returns
 * the same one afterwards and registers the folder's removal at exit.
 */
#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vantrel::fuzz {

void Fail(const char* rule, std::string_view detail) {
    std::fprintf(stderr, "\n*** broken rule: %s\n", rule);
    if (!detail.empty()) {
        std::fprintf(stderr, "*** detail (%zu bytes): ", detail.size());
        for (const char c : detail) {
            const auto b = static_cast<unsigned char>(c);
            // Backslash is escaped too, so a printed "\x00" always stands for one NUL byte and
            // never for literal text.
            if (b >= 0x20 && b < 0x7F && b != '\\') {
                std::fputc(b, stderr);
            } else {
                std::fprintf(stderr, "\\x%02X", b);
            }
        }
        std::fputc('\n', stderr);
    }
    std::abort();
}

const std::string& ScratchFolder() {
    // Never destroyed: the exit handler below still needs it after static objects are gone.
    static const std::string* const folder = new std::string([] {
        std::string base = "/dev/shm";
        if (!std::filesystem::is_directory(base)) {
            const char* tmp = std::getenv("TMPDIR");
            // TMPDIR is taken only when it is an absolute path; otherwise "/tmp" is used.
            base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
        }
        std::string pattern = base + "/vantrel-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern becomes the created folder's path.
        if (::mkdtemp(pattern.data()) == nullptr) Fail("a scratch folder can be made", pattern);
        // Removed at exit; a crash leaves it for the report.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder(), ec);
        });
        return pattern;
    }());
    return *folder;
}

}  // namespace vantrel::fuzz
