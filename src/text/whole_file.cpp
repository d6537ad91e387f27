/*
 * Reads a whole regular file into a string with POSIX calls, sizing the buffer from fstat and
 * growing it when the file turns out longer while it is read.
 */
#include "text/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vantrel::text {

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t largest) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > largest) {
        ::close(fd);
        return std::nullopt;
    }
    // The size is a first guess: the file may grow or shrink while it is read.
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() >= largest) break;
            // Grows by 4096 bytes but never past largest; a file that fstat reports as 0 bytes
            // gets a first buffer of 4096 bytes.
            bytes.resize(std::min(largest, bytes.size() + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Drops the unfilled tail, left when the file shrank or the last growth step was not used up.
    bytes.resize(done);
    return bytes;
}

}  // namespace vantrel::text
