#pragma once

// Learns a picture's facts (kind, pixels, bytes) without downloading it: one GET for its first
// 64 KB (`Range: bytes=0-65535`), read only until its header is understood. A server that
// ignores the range is read only that far as well, and the transfer then ends. The request is
// the download's own: the same cookie store, and the header lines a download of the record sends
// (PictureRequestHeaders). A probe writes nothing and marks nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pictures/picture_facts.h"

namespace vantrel::download {

inline constexpr std::size_t kProbeRangeBytes = 65536;
// A server that ignores the range is read this far at most, looking for the header.
inline constexpr std::size_t kProbeMostBytes = std::size_t{4} << 20;
// A JPEG whose metadata runs past the first range is followed by this many ranges more, each
// from the next segment on.
inline constexpr int kProbeMostFollowUps = 4;

struct ProbeOptions {
    std::string extraHeaders;  // "Name: value\r\n" lines, as for the download of the record
    int timeLimit = 0;         // seconds for the whole probe; 0 means the download's 90
    // When it becomes true the probe ends at once, with nothing learnt: whoever sets it wakes
    // the transfer engine (CancelFetch).
    const std::atomic<bool>* cancel = nullptr;
};

struct ProbeResult {
    // settled when a server answered; otherwise (no answer, time limit, cancelled) nothing is
    // known and a later probe may try again.
    pictures::PictureFacts facts;
    std::size_t bytesRead = 0;  // body bytes received, over every request of the probe
    int requests = 0;
};

ProbeResult ProbePicture(std::string_view url, const ProbeOptions& options = {});

// The total size that a Content-Range value gives ("bytes 0-65535/1234567"); -1 for "*" or
// anything else.
std::int64_t ContentRangeTotal(std::string_view value);

}  // namespace vantrel::download
