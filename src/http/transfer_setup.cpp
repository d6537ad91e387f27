/*
 * Turns a request's parts into libcurl settings. The helpers build the wire address from url.h's
 * pieces, split header text into lines and pick a proxy from a list. They then set options,
 * complete the header lines and set the method on one easy handle. SetTransferBasics,
 * FinishedHeaderLines and SetTransferMethod each cover a separate part of the transfer's setup.
 */
#include "http/transfer_setup.h"

#include "http/cookie_store.h"
#include "http/transfer_settings.h"
#include "http/url.h"
#include "text/ascii.h"

namespace vantrel::http {

namespace {

// Bytes that may not stand in a request line go out percent-encoded; all else is kept as it is.
std::string EncodeObject(std::string_view object) {
    // Each encoded byte becomes '%' and two uppercase hex digits, e.g. a space (0x20) gives %20
    // and 0xE4 gives %E4; '%' itself is kept, so an encoded path is not encoded twice.
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // A path not starting with '/', an empty one included, gets one, so it always follows the
    // authority.
    if (object.empty() || object.front() != '/') out += '/';
    for (unsigned char c : object) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string RequestAddress(bool secure, std::string_view server, long long port,
                           std::string_view object) {
    std::string url = secure ? "https://" : "http://";
    url += server;
    if (port != 0) url += ":" + std::to_string(port);
    url += EncodeObject(object);
    return url;
}

std::vector<std::string> HeaderLines(std::string_view headers) {
    std::vector<std::string> lines;
    // A text without a final "\r\n" still yields its last line: "A: 1\r\n\r\nB: 2" gives two
    // lines, the empty one between dropped.
    while (!headers.empty()) {
        std::size_t end = headers.find("\r\n");
        std::string_view line = headers.substr(0, end);
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        headers.remove_prefix(end + 2);
    }
    return lines;
}

std::string WireUrl(std::string_view url) {
    return RequestAddress(UrlIsSecure(url), UrlHost(url), UrlPort(url), UrlPath(url));
}

std::string ProxyFor(std::string_view list, std::string_view scheme) {
    std::string normalized(list);
    // Semicolons and tabs separate entries like spaces, so "http=a:1;https=b:2" splits into two.
    for (char& c : normalized) {
        if (c == ';' || c == '\t') c = ' ';
    }
    std::string_view rest = normalized;
    while (!rest.empty()) {
        std::size_t end = rest.find(' ');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (entry.empty()) continue;
        std::size_t eq = entry.find('=');
        // An entry with '=' serves only the scheme it names, ignoring case; one without serves
        // every scheme, and the first match wins.
        if (eq != std::string_view::npos) {
            if (!text::EqualsIgnoreCase(entry.substr(0, eq), scheme)) continue;
            entry.remove_prefix(eq + 1);
        }
        if (entry.empty()) continue;
        if (entry.find("://") != std::string_view::npos) return std::string(entry);
        return "http://" + std::string(entry);
    }
    // Empty when no entry serves the scheme, e.g. "ftp=c:3" asked for http.
    return {};
}

void SetTransferBasics(CURL* easy, const std::string& url, bool http10, const std::string& agent,
                       const std::string& proxy, const std::string& user,
                       const std::string& password, bool cookies) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Redirects are held to the same two schemes, so a Location cannot lead elsewhere.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    // Keeps libcurl from using signals for its time limits.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A host-name lookup that hangs must not hold up the end of a request that is given up (a
    // time limit, a cancel, the window closing): its resolver thread is left to end on its own
    // rather than waited for when the transfer is removed.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // The cap is also given to libcurl, so a response that announces a larger size fails at once;
    // OnBody enforces the same cap for bodies without a length.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    // Compressed bodies are delivered as the server sent them, not decoded.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    // A proxy's CONNECT response never reaches the header callback, so it cannot start a header
    // block.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    const std::string ca = TrustedCaFilePath();
    if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    // Only when credentials are given; libcurl picks Basic or Digest from the server's challenge.
    if (!user.empty() || !password.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
    }
    if (cookies) {
        // An empty COOKIEFILE turns on libcurl's cookie engine without reading a file, using the
        // shared store; without cookies neither is set, and the pool keeps the two kinds of
        // transfer apart.
        curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::Get().share());
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
}

std::vector<std::string> FinishedHeaderLines(std::vector<std::string> lines, std::string_view verb,
                                             std::string_view body) {
    bool hasAccept = false, hasContentType = false;
    for (const auto& line : lines) {
        hasAccept = hasAccept || text::StartsWithIgnoreCase(line, "accept:");
        hasContentType = hasContentType || text::StartsWithIgnoreCase(line, "content-type:");
    }
    // A header name with no value makes curl leave that header out rather than send it empty.
    if (!hasAccept) lines.emplace_back("Accept:");
    // This turns off the 100-continue wait before a POST body.
    lines.emplace_back("Expect:");
    const bool post = text::EqualsIgnoreCase(verb, "POST");
    // For POST or any body, curl would add a form Content-Type; a caller's line counts by prefix
    // in any case, e.g. "content-type: text/plain" is kept.
    if (!hasContentType && (post || !body.empty())) lines.emplace_back("Content-Type:");
    return lines;
}

void SetTransferMethod(CURL* easy, std::string_view verb, std::string_view body) {
    const bool isPost = text::EqualsIgnoreCase(verb, "POST");
    if (verb.empty() || text::EqualsIgnoreCase(verb, "GET")) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (text::EqualsIgnoreCase(verb, "HEAD")) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (isPost || !body.empty()) {
            // The size is set before COPYPOSTFIELDS, so libcurl copies exactly body.size() bytes,
            // zero bytes included.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
            // The data is copied at once, so the temporary string may end with this statement.
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, std::string(body).c_str());
        }
        // Any other verb goes out as given, e.g. "put" with a body is sent as a body upload under
        // "put".
        if (!isPost) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, std::string(verb).c_str());
    }
}

}  // namespace vantrel::http
