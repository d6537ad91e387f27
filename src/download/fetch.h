#pragma once

// One fetch with a time limit: the request runs on the transfer engine (http/engine.h) while the
// caller waits up to the limit. A fetch that hangs is given up through the engine and waited for
// until the engine has let go of it. The result is the body, empty for every kind of failure.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel::download {

struct FetchOptions {
    std::string method;                 // empty (GET), "GET" or "POST", any letter case
    std::string postData;               // body of a POST
    std::string cookies;                // "name=value; name2=value2" to send
    std::string* cookiesOut = nullptr;  // given: receives the cookies a successful fetch sets
    std::string proxy;                  // "host:port"; empty or blank for none
    int timeLimit = 0;                  // seconds; 0 means 90
    // The limit counts only the time in which no byte of the response arrives: a transfer that
    // stalls ends after the limit of silence, one that flows goes on, up to the body cap and
    // longestFetch in all.
    bool limitOnlyStalls = false;
    int longestFetch = 0;  // seconds, with limitOnlyStalls; 0 means kLongestFlowingFetchSeconds
    bool pumpMessages = false;  // keep processing the caller's events while waiting
    // Processes the caller's pending events and says whether there were any; each event that
    // came restarts the limit. The window hands this in.
    std::function<bool()> processEvents;
    std::string extraHeaders;  // request header lines, each ending in "\r\n"
    std::string userName;
    std::string password;
    std::string* headersOut = nullptr;  // given: receives the raw response headers of a success
    bool useSystemCookieStore = false;
    // When set and it becomes true, the fetch is abandoned as if its limit had passed, at once:
    // whoever sets it wakes the transfer engine (CancelFetch).
    const std::atomic<bool>* cancel = nullptr;
};

// Sets a fetch's cancel flag and wakes the transfer engine, which ends the fetches that watch it.
void CancelFetch(std::atomic<bool>& flag);

constexpr int kDefaultTimeLimitSeconds = 90;
// How long a fetch whose limit counts only stalls may go on in all: a server that sends a byte
// now and then must not hold a picture for ever. An hour brings a 30 MB picture over a link of
// 10 KB/s.
constexpr int kLongestFlowingFetchSeconds = 3600;

// The limit a fetch waits for, in seconds: timeLimit, or the default when it is 0 (or negative,
// which would otherwise mean waiting for ever).
int EffectiveTimeLimitSeconds(int timeLimit);

std::string FetchWithTimeLimit(std::string_view url, const FetchOptions& options = {});

}  // namespace vantrel::download
