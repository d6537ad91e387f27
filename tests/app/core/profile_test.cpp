/*
 * Tests Profile, a reader and writer of sectioned key=value settings files, against a file in a
 * fresh temporary folder for each test. The fixture points every Profile at a file one folder
 * below that temporary folder, so the first write has to create the folder, and it reads the file
 * back as raw bytes so line endings and spacing are compared exactly. The tests cover reads of
 * absent files, sections and keys; writes that keep every other line; case-blind names with
 * trimmed values; the length cap; line breaks inside values; a failed write; and the default path
 * taken from the environment.
 */
#include "app/core/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/file_size_limit.h"
#include "support/scoped_env.h"

namespace vantrel::app {
namespace {

namespace fs = std::filesystem;

class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vantrel-profile-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so afterwards pattern names the folder it created;
        // if it fails, the test stops before its body runs.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Removes the folder together with everything a test wrote into it, including the "vantrel"
    // subfolder.
    void TearDown() override { fs::remove_all(dir_); }

    // The "vantrel" folder does not exist until WriteFile or a Profile write creates it.
    fs::path Ini() const { return dir_ / "vantrel" / "img.ini"; }
    void WriteFile(const std::string& data) const {
        fs::create_directories(Ini().parent_path());
        // Binary mode passes "\r\n" and a missing final newline through unchanged.
        std::ofstream(Ini(), std::ios::binary) << data;
    }
    std::string FileText() const {
        std::ifstream in(Ini(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
};

TEST_F(ProfileTest, MissingFileSectionOrKeyReadsEmpty) {
    // The Profile is made before the file exists, and the reads below still find what WriteFile
    // adds afterwards.
    const Profile profile(Ini());
    EXPECT_EQ(profile.Read("界面", "分隔"), "");
    WriteFile("[其他]\n分隔=5\n[界面]\n编辑框6=1,2,3,4\n");
    // The key exists only under another section, so a read looks only inside the named section.
    EXPECT_EQ(profile.Read("界面", "分隔"), "");
    EXPECT_EQ(profile.Read("没有", "编辑框6"), "");
    EXPECT_EQ(profile.Read("界面", "编辑框6"), "1,2,3,4");
}

TEST_F(ProfileTest, FirstWriteCreatesFolderFileSectionAndKey) {
    const Profile profile(Ini());
    ASSERT_TRUE(profile.Write("界面", "编辑框6", ""));
    ASSERT_TRUE(profile.Write("界面", "编辑框7", "9,8,7,6"));
    // A new file gets "\n" endings and no spaces around "=", and an empty value still writes its
    // "key=" line.
    EXPECT_EQ(FileText(), "[界面]\n编辑框6=\n编辑框7=9,8,7,6\n");
    EXPECT_EQ(profile.Read("界面", "编辑框7"), "9,8,7,6");
    // Nothing but the file is left in the folder: the temporary file was renamed over it.
    int entries = 0;
    // Counts entries only to show that no temporary is left beside the file.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(Ini().parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(ProfileTest, WriteKeepsEveryOtherLine) {
    const std::string before =
        "; kept comment\r\n"
        "[Other]\r\n"
        "分隔=77\r\n"
        "\r\n"
        "[界面]\r\n"
        "编辑框6 = old \r\n"
        "odd line without equals\r\n"
        "\r\n"
        "[Last]\r\n"
        "x=1";
    WriteFile(before);
    const Profile profile(Ini());
    // The key that already exists is rewritten in its place, losing the spaces around it.
    ASSERT_TRUE(profile.Write("界面", "编辑框6", "1,2,3,4"));
    // A new key goes after the section's last non-blank line, even one without "=", and before the
    // blank line; the new section is added at the end after the missing final newline is supplied,
    // all with the file's "\r\n" endings.
    ASSERT_TRUE(profile.Write("界面", "分隔", "292"));
    ASSERT_TRUE(profile.Write("New", "k", "v"));
    EXPECT_EQ(FileText(),
              "; kept comment\r\n"
              "[Other]\r\n"
              "分隔=77\r\n"
              "\r\n"
              "[界面]\r\n"
              "编辑框6=1,2,3,4\r\n"
              "odd line without equals\r\n"
              "分隔=292\r\n"
              "\r\n"
              "[Last]\r\n"
              "x=1\r\n"
              "[New]\r\n"
              "k=v\r\n");
    EXPECT_EQ(profile.Read("Other", "分隔"), "77");
    EXPECT_EQ(profile.Read("界面", "分隔"), "292");
}

TEST_F(ProfileTest, NamesMatchWithoutLetterCaseAndValuesAreTrimmed) {
    WriteFile("[Section]\n  Key  =  \"quoted value\"  \nother= plain \n");
    const Profile profile(Ini());
    // Read trims the spaces and removes the surrounding double quotes.
    EXPECT_EQ(profile.Read("SECTION", "key"), "quoted value");
    EXPECT_EQ(profile.Read("section", "OTHER"), "plain");
    ASSERT_TRUE(profile.Write("section", "KEY", "new"));
    // Only the matched line is replaced, with the key spelt as Write was given it; the other line
    // keeps its spaces.
    EXPECT_EQ(FileText(), "[Section]\nKEY=new\nother= plain \n");
}

TEST_F(ProfileTest, LongValueIsCutOnACharacterBoundary) {
    const Profile profile(Ini());
    ASSERT_TRUE(profile.Write("s", "ascii", std::string(20000, 'a')));
    EXPECT_EQ(profile.Read("s", "ascii"), std::string(Profile::kMaxValueBytes, 'a'));

    // 3413 three-byte characters are 10239 bytes; one more "a" in front pushes the last one out.
    std::string cjk = "a";
    for (int i = 0; i < 4000; ++i) cjk += "图";
    ASSERT_TRUE(profile.Write("s", "cjk", cjk));
    const std::string read = profile.Read("s", "cjk");
    // 1 + 3 × 3413 = 10240 bytes is over the cap, so the cut falls after 3412 characters at 10237
    // bytes rather than partway through a character.
    EXPECT_EQ(read.size(), 1u + 3u * 3412u);
    EXPECT_EQ(read, cjk.substr(0, read.size()));
}

TEST_F(ProfileTest, LineBreaksInAValueCannotAddKeysOrSections) {
    const Profile profile(Ini());
    // Each "\r" and each "\n" becomes one space, which is why "\r\n" leaves two spaces in the
    // value read back.
    ASSERT_TRUE(profile.Write("界面", "编辑框6", "1,2\n[界面]\n分隔=5\r\nx"));
    EXPECT_EQ(profile.Read("界面", "分隔"), "");
    EXPECT_EQ(profile.Read("界面", "编辑框6"), "1,2 [界面] 分隔=5  x");
}

TEST_F(ProfileTest, FailedWriteLeavesTheFileAlone) {
    WriteFile("[界面]\n编辑框6=keep\n");
    // A file size limit below the new file's size makes the write fail before the rename (a
    // full disk does the same), also for a test run as root.
    const Profile profile(Ini());
    bool written = true;
    {
        // The limit ends with the block, so the check and TearDown run without it.
        const testing::FileSizeLimit limit(8);
        written = profile.Write("界面", "编辑框6", "new");
    }
    EXPECT_FALSE(written);
    // The bytes are exactly as before, because the new text never replaced the file.
    EXPECT_EQ(FileText(), "[界面]\n编辑框6=keep\n");
}

TEST_F(ProfileTest, DefaultPathFollowsXdgConfigHome) {
    // setenv and unsetenv change the whole process's environment, so both variables are put back
    // when the test ends.
    const testing::ScopedEnv restore({"XDG_CONFIG_HOME", "HOME"});

    setenv("XDG_CONFIG_HOME", "/tmp/xdg-here", 1);
    EXPECT_EQ(Profile::DefaultPath(), fs::path("/tmp/xdg-here/vantrel/img.ini"));
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(Profile::DefaultPath(), fs::path("/home/someone/.config/vantrel/img.ini"));
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(Profile::DefaultPath(), fs::path("/home/someone/.config/vantrel/img.ini"));
}

}  // namespace
}  // namespace vantrel::app
