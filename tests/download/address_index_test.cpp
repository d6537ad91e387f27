#include "download/address_index.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <string>

namespace vantrel::download {
namespace {

// A long mixed run of staged and direct sets, with addresses repeating (a later line for an
// address replaces an earlier one) and the table growing from empty, must agree with an ordered
// map at every look-up.
TEST(AddressIndexTest, AgreesWithAMapThroughGrowthAndRepeats) {
    std::mt19937 random(7);
    std::deque<std::string> texts;  // keeps the viewed texts alive
    std::map<std::string, std::string> expected;
    AddressIndex index;
    bool staging = false;
    for (int n = 0; n < 20000; ++n) {
        const std::string& address =
            texts.emplace_back("https://a.test/" + std::to_string(random() % 5000) + ".jpg");
        const std::string& file = texts.emplace_back("/p/" + std::to_string(n) + ".jpg");
        expected[address] = file;
        if (random() % 100 == 0) {
            if (staging) index.Finish();
            staging = !staging;
        }
        if (staging) {
            index.Stage(address, file);
        } else {
            index.Set(address, file);
        }
    }
    index.Finish();
    ASSERT_EQ(index.Size(), expected.size());
    for (const auto& [address, file] : expected) {
        const std::string_view* found = index.Find(address);
        ASSERT_NE(found, nullptr) << address;
        EXPECT_EQ(*found, file) << address;
    }
    EXPECT_EQ(index.Find("https://a.test/5000.jpg"), nullptr);
    EXPECT_EQ(index.Find(""), nullptr);

    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find("https://a.test/1.jpg"), nullptr);
    index.Stage("x", "y");
    index.Finish();
    ASSERT_NE(index.Find("x"), nullptr);
    EXPECT_EQ(*index.Find("x"), "y");
}

}  // namespace
}  // namespace vantrel::download
