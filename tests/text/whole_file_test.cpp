/*
 * Checks that ReadWholeFile returns a file's exact bytes, including a NUL and CR, also through a
 * symlink or at a limit equal to its size, and returns nullopt for a file over its limit, a folder
 * or a missing path.
 */
#include "text/whole_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vantrel::text {
namespace {

namespace fs = std::filesystem;

TEST(WholeFile, ReadsARegularFileWithinItsLimitAndNothingElse) {
    // The process id keeps concurrent runs from sharing one folder.
    const fs::path dir = fs::temp_directory_path() / ("vantrel-whole-" + std::to_string(getpid()));
    fs::create_directories(dir / "folder");
    // The length argument keeps the embedded NUL, giving 5 + 70000 = 70005 bytes.
    const std::string bytes = std::string("a\0b\r\n", 5) + std::string(70000, 'x');
    std::ofstream(dir / "file", std::ios::binary) << bytes;
    std::ofstream(dir / "empty", std::ios::binary);
    fs::create_symlink(dir / "file", dir / "link");

    EXPECT_EQ(ReadWholeFile((dir / "file").string()), bytes);
    EXPECT_EQ(ReadWholeFile((dir / "link").string()), bytes);
    EXPECT_EQ(ReadWholeFile((dir / "file").string(), bytes.size()), bytes);
    EXPECT_EQ(ReadWholeFile((dir / "empty").string()), std::string());
    // A limit of 70004 is one byte short of the file's 70005.
    EXPECT_EQ(ReadWholeFile((dir / "file").string(), bytes.size() - 1), std::nullopt);
    EXPECT_EQ(ReadWholeFile((dir / "folder").string()), std::nullopt);
    EXPECT_EQ(ReadWholeFile((dir / "missing").string()), std::nullopt);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vantrel::text
