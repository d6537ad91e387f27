// The option store: defaults for anything missing or wrong in img.ini, a write on every change,
// values that come back exactly as they were set.

#include "app/core/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vantrel::app {
namespace {

constexpr std::string_view kColours[] = {"红", "Green", "blue"};
// One entry of each option kind, giving a table whose parse and default rules the tests below
// exercise.
constexpr OptionEntry kTable[] = {
    BoolOption("开关", "开关", false),        BoolOption("默认开", "默认开", true),
    IntOption("毫秒", "毫秒", 300, 0, 60000), IntOption("负数", "负数", -5, -10, 10),
    TextOption("文字", "文字", "默认"),       FolderOption("保存到", "保存到"),
    ChoiceOption("颜色", "颜色", kColours),
};
// The table's soundness is checked when the code compiles, so a faulty table fails the build
// instead of a run.
static_assert(IsSoundOptionTable(kTable));

// Rejected tables: a choice listed twice, an empty choice list, one key shared by two kinds, and a
// default outside its own range.
constexpr std::string_view kTwice[] = {"a", "b", "a"};
constexpr OptionEntry kRepeatedChoice[] = {ChoiceOption("c", "c", kTwice)};
static_assert(!IsSoundOptionTable(kRepeatedChoice));
constexpr OptionEntry kNoChoices[] = {ChoiceOption("c", "c", {})};
static_assert(!IsSoundOptionTable(kNoChoices));

constexpr OptionEntry kDuplicateKeys[] = {BoolOption("a", "a", false), TextOption("a", "a", "")};
static_assert(!IsSoundOptionTable(kDuplicateKeys));
constexpr OptionEntry kDefaultOutOfRange[] = {IntOption("n", "n", 11, 0, 10)};
static_assert(!IsSoundOptionTable(kDefaultOutOfRange));

// The keys of the program's own table are checked when the code compiles.
static_assert(TextKey("编辑框2").key == "编辑框2");
static_assert(TextKey("编辑框5").key == "编辑框5");
static_assert(ChoiceKey("界面语言").key == "界面语言");
static_assert(FolderKey("保存到").key == "保存到");

class OptionsTest : public ::testing::Test {
  protected:
    OptionsTest() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantrel-options-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in the buffer itself, so pattern then holds the name of the
        // folder it created.
        if (mkdtemp(pattern.data())) dir_ = pattern;
    }
    ~OptionsTest() override {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path Ini() const { return dir_ / "img.ini"; }
    // Binary mode writes the bytes exactly as given, including invalid UTF-8.
    void WriteIni(const std::string& data) const { std::ofstream(Ini(), std::ios::binary) << data; }
    std::string IniText() const {
        std::ifstream in(Ini(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Each call builds a fresh Options over the same file, which stands for a program restart.
    Options Open() const { return Options(Profile(Ini()), kTable); }

    std::filesystem::path dir_;
};

TEST_F(OptionsTest, MissingOrWrongValuesReadAsDefaultsAndNothingIsWritten) {
    // Each file either lacks a [选项] section or holds values that break the table's rules: 60001 is
    // above the maximum of 60000, -11 is below the minimum of -10, the folder is relative, the
    // colour is unknown, and some numbers are malformed or overflow.
    const std::vector<std::string> files = {
        "",
        "[界面]\n分隔=100\n",
        "[选项]\n",
        "[选项]\n开关=yes\n默认开=2\n毫秒=60001\n负数=-11\n保存到=relative/dir\n颜色=绿\n",
        "[选项]\n开关=\n默认开= \n毫秒=3e2\n负数=--1\n",
        "[选项]\n毫秒=99999999999999999999999\n负数=0x5\n",
        "[选项]\n毫秒=12abc\n负数=1.5\n开关=on\n",
        "garbage without sections\n\xFF\xFE\n=\n[\n",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        WriteIni(file);
        const Options options = Open();
        EXPECT_EQ(options.StoredText("开关"), "0");
        EXPECT_EQ(options.StoredText("默认开"), "1");
        EXPECT_EQ(options.StoredText("毫秒"), "300");
        EXPECT_EQ(options.StoredText("负数"), "-5");
        EXPECT_EQ(options.StoredText("文字"), "默认");
        EXPECT_EQ(options.StoredText("保存到"), "");
        EXPECT_EQ(options.StoredText("颜色"), "红");
        // Reading never rewrites the file, even when it is malformed.
        EXPECT_EQ(IniText(), file);
    }
    std::filesystem::remove(Ini());
    const Options none = Open();
    EXPECT_EQ(none.StoredText("毫秒"), "300");
    // With no file at all, reading gives the defaults and creates no file.
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

TEST_F(OptionsTest, ValidStoredValuesAreRead) {
    // "TRUE" reads as 1, " +60000 " is trimmed and its sign accepted, and " BLUE " matches a
    // choice without regard to case.
    WriteIni(
        "[界面]\n分隔=100\n[选项]\n开关=TRUE\n默认开=0\n毫秒= +60000 \n负数=-10\n"
        "文字=\n保存到=/home/u/图片\n颜色= BLUE \n");
    const Options options = Open();
    EXPECT_EQ(options.StoredText("开关"), "1");
    EXPECT_EQ(options.StoredText("默认开"), "0");
    EXPECT_EQ(options.StoredText("毫秒"), "60000");
    EXPECT_EQ(options.StoredText("负数"), "-10");
    // A text stored empty is empty, not the default.
    EXPECT_EQ(options.StoredText("文字"), "");
    EXPECT_EQ(options.StoredText("保存到"), "/home/u/图片");
    // A choice is stored as the table spells it.
    EXPECT_EQ(options.StoredText("颜色"), "blue");
    // An unknown key reads as empty text, and Find returns null for it.
    EXPECT_EQ(options.StoredText("unknown"), "");
    EXPECT_EQ(options.Find("unknown"), nullptr);
    ASSERT_NE(options.Find("毫秒"), nullptr);
    EXPECT_EQ(options.Find("毫秒")->maximum, 60000);
}

TEST_F(OptionsTest, EveryChangeIsWrittenAndComesBackAfterARestart) {
    // The existing [界面] section is kept, and [选项] is appended after it on the first change.
    WriteIni("[界面]\n分隔=100\n编辑框6=1,2,3,4\n");
    std::vector<std::string> heard;
    {
        Options options = Open();
        options.AddListener([&](std::string_view key) { heard.emplace_back(key); });
        EXPECT_TRUE(options.SetFromText("开关", "1"));
        EXPECT_TRUE(options.SetFromText("毫秒", " 1500"));
        EXPECT_TRUE(options.SetFromText("文字", "  two blanks each side  "));
        EXPECT_TRUE(options.SetFromText("保存到", "/tmp/x y"));
        // " 1500" is stored as 1500. The text with blanks at both ends is written in double quotes
        // so that they survive reading.
        EXPECT_EQ(IniText(),
                  "[界面]\n分隔=100\n编辑框6=1,2,3,4\n[选项]\n开关=1\n毫秒=1500\n"
                  "文字=\"  two blanks each side  \"\n保存到=/tmp/x y\n");
        // The same value again changes nothing and is not heard.
        EXPECT_TRUE(options.SetFromText("毫秒", "+1500"));
        // "+1500" parses to the stored 1500, so the call succeeds but no listener hears it.
        EXPECT_EQ(heard, (std::vector<std::string>{"开关", "毫秒", "文字", "保存到"}));
    }
    const Options again = Open();
    EXPECT_EQ(again.StoredText("开关"), "1");
    EXPECT_EQ(again.StoredText("毫秒"), "1500");
    EXPECT_EQ(again.StoredText("文字"), "  two blanks each side  ");
    EXPECT_EQ(again.StoredText("保存到"), "/tmp/x y");
}

TEST_F(OptionsTest, TextsComeBackByteForByte) {
    const std::vector<std::string> texts = {
        "plain",  " lead", "trail ", "\"quoted\"",           "'single'",
        "\"half", "a=b;c", "[选项]", "\xFF\xFE broken \xC3", std::string(5000, 'x') + "图",
    };
    // Each text is written by one Options and read back by another: quotes, a lone quote, "=" and
    // ";", a section-like line, invalid UTF-8 and a 5000-byte value all come back unchanged.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Options(Profile(Ini()), kTable).SetFromText("文字", text);
        EXPECT_EQ(Open().StoredText("文字"), text);
    }
}

TEST_F(OptionsTest, InvalidValuesAreRefusedAndChangeNothing) {
    Options options = Open();
    int heard = 0;
    const int id = options.AddListener([&](std::string_view) { ++heard; });
    for (const char* bad : {"", "2", "yes", "1 1"}) EXPECT_FALSE(options.SetFromText("开关", bad));
    for (const char* bad : {"", "-1", "60001", "1.5", "12abc", "++1", "99999999999999999999"})
        EXPECT_FALSE(options.SetFromText("毫秒", bad)) << bad;
    EXPECT_FALSE(options.SetFromText("保存到", "relative"));
    // A folder with an embedded NUL byte is refused.
    EXPECT_FALSE(options.SetFromText("保存到", std::string("/a\0b", 4)));
    // A prefix of a choice and a repeated choice are both refused.
    for (const char* bad : {"", "绿", "Gree", "Green Green"})
        EXPECT_FALSE(options.SetFromText("颜色", bad)) << bad;
    EXPECT_FALSE(options.SetFromText("unknown", "1"));
    EXPECT_EQ(heard, 0);
    // No refused value caused the file to be created.
    EXPECT_FALSE(std::filesystem::exists(Ini()));

    // Limits themselves are values; an emptied folder goes back to the default.
    EXPECT_TRUE(options.SetFromText("毫秒", "60000"));
    EXPECT_TRUE(options.SetFromText("毫秒", "0"));
    EXPECT_TRUE(options.SetFromText("保存到", "/srv"));
    EXPECT_TRUE(options.SetFromText("保存到", ""));
    EXPECT_TRUE(options.SetFromText("颜色", "GREEN"));
    EXPECT_EQ(options.StoredText("颜色"), "Green");
    // Five changes succeeded, and each was heard: 60000, 0, /srv, the empty folder and GREEN
    // stored as the table's "Green".
    EXPECT_EQ(heard, 5);
    options.RemoveListener(id);
    EXPECT_TRUE(options.SetFromText("开关", "true"));
    // After RemoveListener, a change still succeeds but is no longer heard.
    EXPECT_EQ(heard, 5);
}

TEST_F(OptionsTest, TheProgramsOwnOptionsDefaultToThePlainBehaviour) {
    // Built with only a profile, Options uses the program's own table, whose entries the loop
    // walks.
    Options options{Profile(Ini())};
    for (const OptionEntry& entry : options.Table()) {
        SCOPED_TRACE(std::string(entry.key));
        EXPECT_EQ(options.StoredText(entry.key), DefaultOptionText(entry));
    }
    EXPECT_EQ(options.Get(TextKey("编辑框2")), "");
    EXPECT_EQ(options.Get(TextKey("编辑框5")), "");
    EXPECT_EQ(options.Get(ChoiceKey("界面语言")), "中文");
    EXPECT_EQ(options.Get(FolderKey("保存到")), "");
    EXPECT_TRUE(options.Set(TextKey("编辑框5"), " - 站名"));
    // The leading blank in " - 站名" survives writing and rereading by a new Options.
    EXPECT_EQ(Options{Profile(Ini())}.Get(TextKey("编辑框5")), " - 站名");
}

}  // namespace
}  // namespace vantrel::app
