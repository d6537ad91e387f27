#pragma once

// Setting up a request's transfer before it is sent: address, connection options, proxy,
// credentials, cookies, header lines and method.

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::http {

// The lines of a header text; a missing final "\r\n" still ends a line, and empty lines are
// dropped.
std::vector<std::string> HeaderLines(std::string_view headers);

// The address of a request to `server` (port 0: the scheme's default) for `object`, the path with
// its query, every byte of it outside printable ASCII percent-encoded.
std::string RequestAddress(bool secure, std::string_view server, long long port,
                           std::string_view object);

// The address as it goes on the wire: the scheme, server and port that url.h splits out of it, and
// its path with every byte outside printable ASCII percent-encoded.
std::string WireUrl(std::string_view url);

// The proxy for a scheme from a list such as "http=host:port https=other:port" or "host:port", as
// an address for curl; empty when the list names none.
std::string ProxyFor(std::string_view list, std::string_view scheme);

// What every transfer of the program sets: the address (as on the wire), http and https only,
// up to 10 redirects, the HTTP version, no signals, the connection time limit, the body cap,
// bodies as sent, the agent, trusted certificates, the proxy (empty: none, also not the
// environment's), credentials when given, and the cookie store when it takes part.
void SetTransferBasics(CURL* easy, const std::string& url, bool http10, const std::string& agent,
                       const std::string& proxy, const std::string& user,
                       const std::string& password, bool cookies);

// The header lines that go out: those given, an empty "Accept:" when none is among them (curl
// would add its own), no Expect handshake, and no form Content-Type the caller did not write.
std::vector<std::string> FinishedHeaderLines(std::vector<std::string> lines, std::string_view verb,
                                             std::string_view body);

// GET (also for an empty verb), HEAD, POST with its body, or any other verb as given, in any
// letter case.
void SetTransferMethod(CURL* easy, std::string_view verb, std::string_view body);

}  // namespace vantrel::http
