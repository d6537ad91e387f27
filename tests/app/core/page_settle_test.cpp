#include "app/core/page_settle.h"

#include <gtest/gtest.h>

namespace vantrel::app {
namespace {

TEST(PageSettleTest, LoadedAndQuietForTheQuietTime) {
    struct Case {
        LoadPhase phase;
        std::int64_t lastRequestMs;
        std::int64_t nowMs;
        bool settled;
    };
    const Case cases[] = {
        {LoadPhase::Loaded, 1000, 1000 + kNetworkQuietMs, true},
        {LoadPhase::Loaded, 1000, 1000 + kNetworkQuietMs - 1, false},  // a request just now
        {LoadPhase::Loaded, 1000, 9000, true},
        // Not loaded: only the page-open time ends the wait, however quiet the network.
        {LoadPhase::None, 0, 9000, false},
        {LoadPhase::Requested, 1000, 9000, false},
        {LoadPhase::Loading, 1000, 9000, false},
        {LoadPhase::Failed, 1000, 9000, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPageSettled({c.phase, c.lastRequestMs}, c.nowMs), c.settled)
            << static_cast<int>(c.phase) << " " << c.lastRequestMs << " " << c.nowMs;
    }
    EXPECT_TRUE(IsPageSettled({LoadPhase::Loaded, 1000}, 1050, 50));
}

// The wait wakes when the quiet time can first be over, never in a busy loop, and keeps looking
// at a page that has not loaded.
TEST(PageSettleTest, NextLookIsWhenTheQuietTimeCanBeOver) {
    struct Case {
        LoadPhase phase;
        std::int64_t lastRequestMs;
        std::int64_t nowMs;
        std::int64_t nextMs;
    };
    const Case cases[] = {
        {LoadPhase::Loaded, 1000, 1000, 200},
        {LoadPhase::Loaded, 1000, 1150, 50},
        {LoadPhase::Loaded, 1000, 1200, 1},  // due: never a wait of 0
        {LoadPhase::Loaded, 1000, 5000, 1},
        {LoadPhase::Loading, 1000, 1000, kLoadCheckMs},
        {LoadPhase::Requested, 1000, 1000, kLoadCheckMs},
        {LoadPhase::Failed, 1000, 1000, kLoadCheckMs},
        {LoadPhase::None, 0, 1000, kLoadCheckMs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MsUntilSettleCheck({c.phase, c.lastRequestMs}, c.nowMs, 200), c.nextMs)
            << static_cast<int>(c.phase) << " " << c.lastRequestMs << " " << c.nowMs;
    }
}

}  // namespace
}  // namespace vantrel::app
