#include <gtest/gtest.h>

#include "text/text.h"

using vantrel::text::CodePage;

TEST(TextSmoke, FindStepsOverGbkTrailBytes) {
    // 0x81 0x68 is one GBK character whose trail byte reads as "h".
    const std::string s = "\x81href=x";
    EXPECT_EQ(vantrel::text::Find(s, "href=", 0, CodePage::Gbk), std::string::npos);
    EXPECT_EQ(vantrel::text::Find(s, "ref=", 0, CodePage::Gbk), 2u);
}
