// The picker's behaviour in a page is checked by picker_script_harness.js, which runs the
// compiled-in script against a minimal DOM under node. Without node these tests are skipped; the
// window's end-to-end tests run the script in the real browser.

#include "picking/picker_script.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vantrel::picking {
namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    std::string output;
};

RunResult RunCommand(const std::string& command) {
    RunResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        result.output += buffer.data();
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool HaveNode() {
    return RunCommand("command -v node").exitCode == 0;
}

class PickerScriptInPage : public ::testing::TestWithParam<const char*> {
  protected:
    static void SetUpTestSuite() {
        scriptFile_ = new fs::path(fs::temp_directory_path() /
                                   ("vantrel_picker_" + std::to_string(::getpid()) + ".js"));
        std::ofstream(*scriptFile_, std::ios::binary) << PickerScript();
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove(*scriptFile_, ignored);
        delete scriptFile_;
        scriptFile_ = nullptr;
    }
    static fs::path* scriptFile_;
};

fs::path* PickerScriptInPage::scriptFile_ = nullptr;

// The source tree, from the fixtures folder's absolute path: __FILE__ may be relative to the
// build directory (a compiler cache that shares objects between checkouts makes it so).
TEST_P(PickerScriptInPage, Holds) {
    if (!HaveNode()) GTEST_SKIP() << "node is not installed";
    const fs::path harness =
        fs::path(VANTREL_SOURCE_DIR) / "tests/picking/picker_script_harness.js";
    const RunResult result =
        RunCommand("node '" + harness.string() + "' '" + scriptFile_->string() + "' " + GetParam());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "ok\n");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PickerScriptInPage,
                         ::testing::Values("install", "click_before_move", "record_rule", "outline",
                                           "frozen", "reinstall", "event_argument"));

TEST(PickerScript, IsTheWholeSourceFile) {
    const fs::path source = fs::path(VANTREL_SOURCE_DIR) / "src/picking/picker_script.js";
    std::ifstream in(source, std::ios::binary);
    ASSERT_TRUE(in) << source;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(PickerScript(), text);
}

}  // namespace
}  // namespace vantrel::picking
