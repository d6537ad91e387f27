#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::text {
namespace {

TEST(IgnoreCase, FoldsAsciiLettersOnly) {
    struct Case {
        std::string s;
        std::string other;
        bool startsWith;
        bool equals;
    };
    const Case cases[] = {
        {"Content-Length: 5", "content-length:", true, false},
        {"CONTENT-LENGTH:", "content-length:", true, true},
        {"content-len", "content-length:", false, false},  // shorter than the prefix
        {"anything", "", true, false},
        {"", "", true, true},
        {"Post", "POST", true, true},
        {"POSTS", "POST", true, false},
        // Bytes outside A-Z and a-z must match exactly: "[" is "{" - 0x20, and the letters of
        // other scripts are left alone.
        {"[", "{", false, false},
        {"@", "`", false, false},
        {"\xC3\x89", "\xC3\xA9", false, false},  // É and é
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s + " / " + c.other);
        EXPECT_EQ(StartsWithIgnoreCase(c.s, c.other), c.startsWith);
        EXPECT_EQ(EqualsIgnoreCase(c.s, c.other), c.equals);
        EXPECT_EQ(EqualsIgnoreCase(c.other, c.s), c.equals);
    }
}

TEST(TrimAscii, DropsTheGivenBlanksAtBothEndsOnly) {
    EXPECT_EQ(TrimAscii(" \t a b \t "), "a b");
    EXPECT_EQ(TrimAscii("\r a \r"), "\r a \r");  // space and tab unless told otherwise
    EXPECT_EQ(TrimAscii("\r a \r", " \t\r"), "a");
    EXPECT_EQ(TrimAscii(" \t "), "");
    EXPECT_EQ(TrimAscii(""), "");
    // The full-width space is no ASCII blank.
    EXPECT_EQ(TrimAscii("\xE3\x80\x80x "), "\xE3\x80\x80x");
}

}  // namespace
}  // namespace vantrel::text
