// Large body buffers come back for the next large body with their memory in place; what waits
// idle is bounded.

#include "http/body_buffers.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::http {
namespace {

class BodyBuffersTest : public ::testing::Test {
  protected:
    void SetUp() override { ReleaseIdleBodyBuffers(); }
    void TearDown() override { ReleaseIdleBodyBuffers(); }
};

TEST_F(BodyBuffersTest, ALargeBufferHandedBackServesTheNextBody) {
    std::string body = TakeBodyBuffer(3 << 20);
    body.assign(3 << 20, 'x');
    const char* memory = body.data();
    GiveBackBodyBuffer(std::move(body));
    EXPECT_GE(IdleBodyBytes(), std::size_t{3} << 20);

    // A smaller body fits the same buffer, which comes back empty.
    std::string next = TakeBodyBuffer(2 << 20);
    EXPECT_EQ(next.data(), memory);
    EXPECT_TRUE(next.empty());
    EXPECT_EQ(IdleBodyBytes(), 0u);
    // A larger one does not: a new buffer, the idle ones left as they are.
    GiveBackBodyBuffer(std::move(next));
    std::string larger = TakeBodyBuffer(4 << 20);
    EXPECT_GE(larger.capacity(), std::size_t{4} << 20);
    EXPECT_GE(IdleBodyBytes(), std::size_t{3} << 20);
}

TEST_F(BodyBuffersTest, WhatWaitsIdleIsBoundedByBytes) {
    // Too small to be worth keeping, and too large to keep.
    GiveBackBodyBuffer(TakeBodyBuffer(kPooledBodyBytes / 2));
    GiveBackBodyBuffer(TakeBodyBuffer(kIdleBodyBytes + 1));
    EXPECT_EQ(IdleBodyBytes(), 0u);

    for (int i = 0; i < 10; ++i) {
        GiveBackBodyBuffer(
            TakeBodyBuffer(kIdleBodyBytes / 4 + (static_cast<std::size_t>(i) << 20)));
        EXPECT_LE(IdleBodyBytes(), kIdleBodyBytes);
    }
    EXPECT_GT(IdleBodyBytes(), 0u);
    ReleaseIdleBodyBuffers();
    EXPECT_EQ(IdleBodyBytes(), 0u);
}

}  // namespace
}  // namespace vantrel::http
