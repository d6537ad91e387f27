/*
 * Checks the helpers that sit between raw HTTP headers and the shared cookie store. TextBetween
 * picks the text between two markers, CollectSetCookies joins the Set-Cookie values of a header
 * block, StoreSetCookies hands them to the store, and AddRequestCookies adds a caller's Cookie
 * line to a request. The last two are tested end to end through the handle functions against a
 * loopback server, by reading what the server received.
 */
#include "http/cookies.h"

#include <gtest/gtest.h>

#include <string>

#include "http/internet.h"
#include "http/request.h"
#include "support/test_server.h"
#include "text/text.h"

namespace vantrel::http {
namespace {

TEST(TextBetween, Table) {
    struct Case {
        std::string text, left, right, result;
    };
    // The right marker is looked for only after the left one, and a missing marker gives an empty
    // result rather than the rest of the text. For example, "a;b=1" with "=" and ";" finds "=" at
    // index 3, sees no ";" after it, and returns "".
    const Case cases[] = {
        {"abc=1;x", "=", ";", "1"},
        {"abc=1", "=", ";", ""},          // no ";" after the "="
        {"a;b=1", "=", ";", ""},          // the ";" before the "=" does not count
        {"abc=1;x=2", "=", "", "1;x=2"},  // empty right marker: everything after
        {"abc=1;x", "", ";", "abc=1"},    // empty left marker: everything before
        {"abc", "", ";", ""},
        {"abc", "=", "", ""},
        {"abc", "=", ";", ""},
        {"Set-Cookie: t=x=y; path=/", "Set-Cookie:", ";", " t=x=y"},
        {"k=;", "=", ";", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextBetween(c.text, c.left, c.right), c.result)
            << c.text << " [" << c.left << "] [" << c.right << "]";
    }
}

TEST(TextBetween, StepsOverDoubleByteCharacters) {
    // The code page is process-wide, so it is GBK only for this call and is set back to UTF-8
    // after it; a failing EXPECT does not return, so the reset still runs.
    text::SetSystemCodePage(text::CodePage::Gbk);
    // 0x81 0x3D is not a character (trail bytes start at 0x40), but 0x81 0x7C is: its trail
    // byte is "|" and must not be taken for the marker.
    EXPECT_EQ(TextBetween("a\x81|b|c", "|", ""), "c");
    text::SetSystemCodePage(text::CodePage::Utf8);
}

TEST(CollectSetCookies, Table) {
    struct Case {
        std::string headers;
        std::string result;
    };
    const std::string head = "HTTP/1.1 200 OK\r\n";
    // By this table, a header counts only with the exact case "Set-Cookie" and a ";" after its
    // value. A value that is empty after "=" is left out, repeated names are kept in order, and
    // the results are joined with "; ". A block of blanks alone gives "".
    const Case cases[] = {
        {head + "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n\r\n", "a=1; b=2"},
        {head + "Set-Cookie: a=; path=/\r\nSet-Cookie: b=2; path=/\r\n\r\n", "b=2"},
        {head + "Set-Cookie: a=1\r\nSet-Cookie: b=2; path=/\r\n\r\n", "b=2"},
        {head + "Set-Cookie: t=x=y; path=/\r\n\r\n", "t=x=y"},
        {head + "set-cookie: a=1; path=/\r\n\r\n", ""},
        {head + "Set-Cookie: a=1; path=/\r\nSet-Cookie2: c=3; Version=1\r\n"
                "Set-Cookie: b=2; path=/\r\n\r\n",
         "a=1; ; b=2"},
        {head + "Set-Cookie2: c=3; Version=1\r\nSet-Cookie: b=2; path=/\r\n\r\n", "b=2"},
        {head + "Set-Cookie: a=1; path=/\r\nSet-Cookie: a=2; path=/\r\n\r\n", "a=1; a=2"},
        {head + "Set-Cookie:  \xe3\x80\x80s=1 ; path=/\r\n\r\n", "s=1"},  // blanks trimmed
        {head + "\r\n", ""},
        {std::string(2048, ' '), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CollectSetCookies(c.headers), c.result) << c.headers;
}

class CookieStoreTest : public ::testing::Test {
  protected:
    // What the shared store sends to the server for a request with cookies on.
    std::string CookieSentTo(testing::TestServer& server, const std::string& path) {
        // Opens a fresh internet, connect and request handle for each call and reads the body to
        // its end before closing them in reverse order, so LastRequest is asked only after the
        // exchange is done.
        InternetHandle internet = InternetOpen("t", AccessType::Direct);
        InternetHandle connect = InternetConnect(internet, "127.0.0.1", server.port());
        InternetHandle request =
            HttpOpenRequest(connect, "GET", path, "HTTP/1.1", kFlagReload, false);
        HttpSendRequest(request, "");
        char buf[64];
        while (InternetReadFile(request, buf, sizeof buf).count > 0) {
        }
        InternetCloseHandle(request);
        InternetCloseHandle(connect);
        InternetCloseHandle(internet);
        return server.LastRequest().Header("Cookie");
    }
};

TEST_F(CookieStoreTest, StoreSetCookiesPassesValueAndAttributesToTheStore) {
    testing::TestServer server;
    server.Serve("/look", "");
    const std::string raw =
        "HTTP/1.1 200 OK\r\n"
        "Set-Cookie: st1=; path=/\r\n"     // empty value: stored all the same
        "Set-Cookie: st2=x=y; path=/\r\n"  // name st2, data x=y; path=/
        "Set-Cookie: st3=v; path=/elsewhere\r\n"
        "set-cookie: st4=lower; path=/\r\n"  // not recognised
        "\r\n";
    // The host given here is the one the later requests go to, so the cookies stored here are the
    // ones those requests may send.
    StoreSetCookies(raw, "127.0.0.1");
    const std::string sent = CookieSentTo(server, "/look");
    EXPECT_NE(sent.find("st1="), std::string::npos) << sent;
    EXPECT_NE(sent.find("st2=x=y"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("st3"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("st4"), std::string::npos) << sent;
    // A request under "/elsewhere" is needed to see st3, since its path attribute keeps it from
    // "/look".
    CookieSentTo(server, "/elsewhere/a");
    EXPECT_NE(server.LastRequest().Header("Cookie").find("st3=v"), std::string::npos);
}

TEST_F(CookieStoreTest, RequestCookieLineGoesOutUnchangedUnlessBlank) {
    testing::TestServer server;
    server.Serve("/c", "");
    struct Case {
        std::string field;
        bool line;
    };
    const Case cases[] = {
        {" x=1;  y=2 ", true}, {"   ", false}, {"\xe3\x80\x80", false}, {"", false}};
    for (const Case& c : cases) {
        InternetHandle internet = InternetOpen("t", AccessType::Direct);
        InternetHandle connect = InternetConnect(internet, "127.0.0.1", server.port());
        InternetHandle request =
            HttpOpenRequest(connect, "GET", "/c", "HTTP/1.1", kFlagReload | kFlagNoCookies, false);
        AddRequestCookies(request, c.field);
        HttpSendRequest(request, "");
        char buf[16];
        while (InternetReadFile(request, buf, sizeof buf).count > 0) {
        }
        InternetCloseHandle(request);
        InternetCloseHandle(connect);
        InternetCloseHandle(internet);
        const std::string raw = server.LastRequest().raw;
        if (c.line) {
            // The search has "\r\n" on both sides, so the field, spaces included, must stand as
            // one whole header line.
            EXPECT_NE(raw.find("\r\nCookie: " + c.field + "\r\n"), std::string::npos) << raw;
        } else {
            EXPECT_EQ(raw.find("Cookie:"), std::string::npos) << raw;
        }
    }
}

}  // namespace
}  // namespace vantrel::http
