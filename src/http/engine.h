#pragma once

// The transfer engine: one thread of the process drives every transfer handed to it on one curl
// multi handle, so that the connections to a server are kept and shared by all of them and no
// transfer needs a thread of its own. Each transfer is one easy handle whose record the loop
// finds through CURLOPT_PRIVATE. The loop sleeps in curl's own wait until a socket is ready, a
// timer is due (curl's, a limit on silence, or one handed in with CallAt), or another thread
// wakes it (a new transfer, a cancel, a receiver ready for more); it never looks around on a
// clock of its own.
//
// The body of a transfer goes to the caller piece by piece as it arrives (on the engine's
// thread), never gathered here: what a transfer holds in memory does not grow with its size.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::http {

// Why a transfer ended without its whole response.
enum class TransferError {
    None,
    NoResponse,  // refused, name not found, connection broken, too many redirects ...
    TimedOut,    // the time limit or the limit on silence passed
    Cancelled,   // the caller's cancel flag was set
    TooLarge,    // the body passed kMaxBodyBytes
    Refused,     // the receiver of the body would take no more of it
};

// What came back, filled once from what curl has parsed when the response's body begins (or the
// transfer ends).
struct TransferResponse {
    int status = 0;                // of the final response; 0 when none came
    long long contentLength = -1;  // as announced by the final response; -1 when none was
    bool encoded = false;          // a Content-Encoding other than identity: the length differs
    std::string contentType;       // of the final response
    std::optional<long long> retryAfterSeconds;
    std::string effectiveUrl;  // after redirects
    std::chrono::milliseconds elapsed{0};
    TransferError error = TransferError::None;
    std::uint64_t bodyBytes = 0;  // body bytes received, also when they were refused
    // Every response's status line and header lines as received, each block ending in an empty
    // line; the last block belongs to the body.
    std::string rawHeaders;

    bool Completed() const { return error == TransferError::None; }
    // Whether a response to the request came at all: a transfer that ended on a redirect that led
    // nowhere, or before any status line, never got one.
    bool Answered() const;
};

// What the receiver of a body piece does with it.
class BodyAnswer {
  public:
    enum Kind { Refuse, Take, Pause };
    // true: taken; false: the rest is refused (the transfer ends as Refused).
    BodyAnswer(bool take) : kind_(take ? Take : Refuse) {}  // NOLINT: a bool is the plain answer
    // The piece is not taken now: the transfer waits until the receiver sets its resume flag and
    // wakes the engine, and the same piece comes again.
    static BodyAnswer PauseHere() { return BodyAnswer(Pause); }
    Kind kind() const { return kind_; }

  private:
    explicit BodyAnswer(Kind kind) : kind_(kind) {}
    Kind kind_;
};

struct TransferRequest {
    std::string url;                       // absolute http or https address, as it goes on the wire
    std::string method;                    // "GET" (or empty), "POST", "HEAD" or any other verb
    std::string body;                      // of a POST
    std::vector<std::string> headerLines;  // sent as given, without "\r\n"
    std::string agent;
    std::string proxy;  // "scheme://host:port"; empty: none, also not the environment's
    std::string user;
    std::string password;
    bool http10 = false;
    bool cookies = true;  // takes part in the process's cookie store
    // The transfer ends as TimedOut after this long in all (0: no limit), or after this long
    // without a byte of the response (0: no limit).
    std::chrono::milliseconds timeLimit{0};
    std::chrono::milliseconds stallLimit{0};
    // Set by another thread, which then wakes the engine (WakeEngine): the transfer ends as
    // Cancelled at once.
    const std::atomic<bool>* cancel = nullptr;
    // Every piece of the final response's body, on the engine's thread. The response holds the
    // head, without elapsed.
    std::function<BodyAnswer(std::string_view piece, const TransferResponse& head)> onBody;
    // For a receiver that pauses (BodyAnswer::PauseHere): set, then WakeEngine, to go on.
    std::atomic<bool>* resume = nullptr;
};

// Hands the transfer to the engine and returns at once; `done` is called exactly once, on the
// engine's thread (or on this one when the engine cannot take it), and must not wait for other
// transfers.
void StartTransfer(TransferRequest request, std::function<void(TransferResponse)> done);
// Runs the transfer and waits for it to end.
TransferResponse PerformTransfer(TransferRequest request);
// Makes the engine look at the cancel and resume flags of its transfers now. Safe from any
// thread.
void WakeEngine();

using EngineClock = std::chrono::steady_clock;
// Calls `task` on the engine's thread once `when` has come (at once when it has), in the order of
// their times, and those of the same time in the order they were handed in. A task must not wait
// for other transfers or tasks. A timer stands for a sleeping thread: retry waits and the delay
// between fetches are timers of this one loop.
void CallAt(EngineClock::time_point when, std::function<void()> task);

// How many transfers the engine is driving now (tests).
std::size_t TransfersInFlight();

}  // namespace vantrel::http
