#pragma once

// A host name whose lookup hangs, for tests of time limits and cancellation. A test program that
// uses this file gets its own getaddrinfo: a lookup of kHangingHost blocks until
// ReleaseHangingLookups() (or 20 s pass) and then fails; every other name is passed on to
// the system's resolver.

#include <string_view>

namespace vantrel::testing {

inline constexpr std::string_view kHangingHost = "hang.invalid";

// How many lookups of kHangingHost have begun in this process, to show that a test's fetch
// really reached the hanging lookup.
int HangingLookupsStarted();

// Lets every lookup of kHangingHost that hangs now fail; later lookups hang again.
void ReleaseHangingLookups();

}  // namespace vantrel::testing
