#pragma once

// Buffers for large response bodies, kept for reuse. A body is collected whole in memory; a fresh
// buffer of many megabytes has every page faulted in anew as it fills, which costs about as much
// as the transfer itself on a fast link. A buffer handed back once its body is written serves the
// next large body with its pages in place. What is kept idle is bounded by bytes.

#include <cstddef>
#include <string>

namespace vantrel::http {

// Bodies smaller than this are plain allocations: the allocator reuses their memory anyway.
inline constexpr std::size_t kPooledBodyBytes = std::size_t{1} << 20;
// At most this many bytes of capacity wait idle; a larger buffer is freed when handed back.
inline constexpr std::size_t kIdleBodyBytes = std::size_t{64} << 20;

// An empty buffer with room for at least `bytes`: the smallest idle one that is large enough, or
// a new one.
std::string TakeBodyBuffer(std::size_t bytes);
// Hands a buffer back once its content is no longer needed. Kept when it is large enough to be
// worth keeping and the idle bytes stay within kIdleBodyBytes; freed otherwise.
void GiveBackBodyBuffer(std::string buffer);
// Frees every idle buffer (when a run ends, so that an idle program holds none).
void ReleaseIdleBodyBuffers();
// The capacity that waits idle now (tests).
std::size_t IdleBodyBytes();

}  // namespace vantrel::http
