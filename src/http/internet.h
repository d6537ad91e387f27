#pragma once

// The internet layer: a small handle-based HTTP client with the behaviour the request routine
// relies on. A request that is sent is a transfer of the transfer engine (engine.h), like every
// other transfer of the process.
//
// - Handles are small non-zero integers, so they fit the 4-byte fields of an exchange record.
// - Redirects are followed (at most 10, http and https only); bodies are returned as sent, never
//   content-decoded.
// - One cookie store serves every request of the process and is kept in a cookie file across
//   runs; a request opened with kFlagNoCookies neither sends nor stores cookies.
// - Keep-alive connections are kept by the engine and shared with every other transfer.
// - A blocking send or read waits for the engine to bring what it waits for, and returns at once
//   when the request is cancelled or closed from another thread. A handle that a thread is
//   blocked in is freed by that thread when its call returns, never under its feet.
// - A body larger than kMaxBodyBytes ends the read as a failure; a connection that cannot be set
//   up within kConnectTimeoutSeconds fails. There is no other time-out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/internet_handle.h"
// The body cap, the connection time limit and SetCaFile, for the trusted certificates.
#include "http/transfer_settings.h"

namespace vantrel::http {

// Request flags, with the values the request records use.
inline constexpr std::uint32_t kFlagReload = 0x80000000u;     // never answer from a cache
inline constexpr std::uint32_t kFlagNoCookies = 0x00080000u;  // leave the cookie store out

enum class AccessType {
    Direct,  // no proxy; the proxy settings of the environment are not used either
    Proxy,   // the proxy list given to InternetOpen
};

// Agent text for the User-Agent line. With AccessType::Proxy, proxyList holds entries such as
// "http=host:port" (for that scheme only) or "host:port" (for every scheme), separated by
// blanks or ";".
InternetHandle InternetOpen(std::string_view agent, AccessType access,
                            std::string_view proxyList = {});

// user or password empty: none is given. A port of 0 means the scheme's default port.
InternetHandle InternetConnect(InternetHandle internet, std::string_view server, long long port,
                               std::string_view user = {}, std::string_view password = {});

// verb empty means GET; GET, POST and HEAD are recognised in any letter case and sent in
// capitals, any other verb is sent as given. object is the path with its query; bytes outside
// printable ASCII are percent-encoded on the wire. version is "HTTP/1.1" or "HTTP/1.0".
InternetHandle HttpOpenRequest(InternetHandle connect, std::string_view verb,
                               std::string_view object, std::string_view version,
                               std::uint32_t flags, bool secure);

// Header lines, each ending in "\r\n", that go with the request besides those given to send.
bool HttpAddRequestHeaders(InternetHandle request, std::string_view headers);

// Sends the request with the header lines (each ending in "\r\n") and, for a POST, the body;
// returns once the final response's headers have come, the body has begun or the transfer has
// ended. false when no response came (refused, cancelled, too many redirects, ...).
bool HttpSendRequest(InternetHandle request, std::string_view headers, std::string_view body = {});

struct ReadResult {
    bool ok = false;
    std::size_t count = 0;  // 0 at the end of the body and on every failure
};
// Reads up to size bytes of the body, blocking until some come or the body ends.
ReadResult InternetReadFile(InternetHandle request, char* buffer, std::size_t size);

// The body length that the final response announces, or -1 when it announced none. Lets a
// reader size its buffer once.
long long HttpQueryContentLength(InternetHandle request);

// The final response's status line and header lines as the server sent them, each ending in
// "\r\n", followed by an empty line. Empty before a response has come.
std::string HttpQueryRawHeaders(InternetHandle request);

// Stores a cookie for the address's host: name "=" data, where data holds the value and its
// attributes ("v; path=/; max-age=60"). An empty name takes the data as the whole cookie.
bool InternetSetCookie(std::string_view url, std::string_view name, std::string_view data);

// Makes a send or read blocked on this request return promptly; later ones fail at once.
// Safe from any thread.
void InternetCancel(InternetHandle request);

// Closes any handle. Closing a request that another thread is blocked in cancels it; that
// thread frees it when its call returns.
bool InternetCloseHandle(InternetHandle handle);

// The cookie file: "cookies.txt" in the program's configuration folder, beside the settings
// file (text::ProgramConfigFolder). Setting another path (tests do) drops the cookies held in
// memory and loads those of the new file.
std::string CookieFilePath();
void SetCookieFilePath(std::string path);

// How many handles are open now (tests check that nothing leaks).
std::size_t OpenHandleCount();

}  // namespace vantrel::http
