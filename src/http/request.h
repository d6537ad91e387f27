#pragma once

// One HTTP exchange, run on a thread of its own. The request comes in through the exchange as a
// request record; the routine publishes an interim record with its three open handles before it
// sends anything, so that the waiting side can cancel and close them whatever happens, and ends
// with a final record (completed, results, the handles still open) or a failure record (no
// handles). Nothing escapes as an exception.

#include <optional>
#include <string_view>

#include "http/engine.h"
#include "http/exchange.h"

namespace vantrel::http {

inline constexpr std::string_view kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
inline constexpr std::string_view kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
inline constexpr std::string_view kAcceptLanguageLine = "Accept-Language: zh-cn\r\n";
inline constexpr std::string_view kFormContentTypeLine =
    "Content-Type: application/x-www-form-urlencoded\r\n";

// The body read from the request is collected in pieces of this size, where it does not go
// straight into the room reserved for it; that room is made ready kReadStepBytes at a time.
inline constexpr std::size_t kReadChunkBytes = 2048;
inline constexpr std::size_t kReadStepBytes = std::size_t{1} << 20;

void PerformHttpRequest(HttpExchange* exchange);

// The transfer this routine makes for the request, for the engine: the same address on the wire,
// the same lines, method, agent, proxy and credentials, the cookie store taking part as it would.
// Nothing for a method other than GET and POST, or an address without a server (the routine
// sends nothing then).
std::optional<TransferRequest> RoutineTransfer(const HttpRequestRecord& r);

// The header text sent with the request: extraHeaders, then the Accept, Referer and
// Accept-Language lines that it lacks (names compared ignoring letter case).
std::string BuildRequestHeaders(std::string_view extraHeaders, std::string_view url);

}  // namespace vantrel::http
