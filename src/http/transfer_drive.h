#pragma once

// Driving the transfer of one request: libcurl's body and header callbacks, which fill the
// request's state, and the loop that runs the transfer on the calling thread until the caller
// has what it waits for.

#include <cstddef>

#include "http/handle_table.h"

namespace vantrel::http {

// While this much of a body waits unread, the transfer is paused, so that a fast server and a
// slow reader never pile the body up in memory twice.
inline constexpr std::size_t kPauseAtBytes = std::size_t{1} << 20;
// The poll wakes at least this often even without a wake-up, as a second line of defence.
inline constexpr int kPollMilliseconds = 100;

// CURLOPT_WRITEFUNCTION and CURLOPT_HEADERFUNCTION; `user` is the request's HandleState.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);

enum class DriveUntil {
    ResponseBegun,  // the final response's headers have come, or some of its body
    BodyWaiting,    // some body waits to be read
};

// Runs the transfer until `until` holds or the transfer ends; false when the request was
// cancelled.
bool DriveTransfer(HandleState& h, DriveUntil until);

}  // namespace vantrel::http
