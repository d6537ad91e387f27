/*
 * Checks the byte format that carries one HTTP request or response record, and the HttpExchange
 * slot that holds one labelled record at a time. Records are a fixed sequence of little-endian
 * 32-bit numbers and length-prefixed strings, and decoding refuses any bytes that are not exactly
 * one record of the expected kind. The slot is replaced whole on each write, read as bytes, and
 * emptied when a response is taken. A reader on another thread must never see half a record.
 */
#include "http/exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace vantrel::http {
namespace {

// The four bytes of v, lowest first, as the records write every number and string length; for
// example, Le(9) is 9, 0, 0, 0.
std::string Le(std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

TEST(HttpExchangeRecords, ExactLayout) {
    HttpRequestRecord request;
    request.url = "http://a/";
    request.method = "GET";
    request.cookies = "c=1";
    request.wantCookies = true;
    request.extraHeaders = "X: y\r\n";
    request.useSystemCookieStore = true;
    // Strings appear as their length followed by their bytes with no terminator, and flags as 1 or
    // 0, so adding, removing or reordering any field changes this expected sequence.
    EXPECT_EQ(EncodeRequest(request), Le(1) + Le(9) + "http://a/" + Le(3) + "GET" + Le(0) + Le(3) +
                                          "c=1" + Le(1) + Le(0) + Le(6) + "X: y\r\n" + Le(0) +
                                          Le(0) + Le(0) + Le(1));

    HttpResponseRecord response;
    response.completed = true;
    response.rawHeaders = "H";
    response.body = std::string("\0b", 2);
    response.requestHandle = 0x01020304;
    response.connectHandle = 2;
    response.internetHandle = 1;
    // The body keeps its zero byte because each string is bounded by its length. The three handles
    // follow as plain numbers.
    EXPECT_EQ(EncodeResponse(response), Le(1) + Le(1) + "H" + Le(0) + Le(2) +
                                            std::string("\0b", 2) + Le(0x01020304) + Le(2) + Le(1));
}

TEST(HttpExchangeRecords, RoundTripAndRejectsMalformedBytes) {
    HttpResponseRecord response;
    response.completed = true;
    response.cookies = "a=1";
    response.body = std::string(5000, 'z');
    response.requestHandle = 7;
    const std::string bytes = EncodeResponse(response);
    auto decoded = DecodeResponse(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->body, response.body);
    EXPECT_EQ(decoded->cookies, "a=1");
    EXPECT_EQ(decoded->requestHandle, 7u);

    EXPECT_FALSE(DecodeResponse(bytes.substr(0, bytes.size() - 1)));  // cut short
    EXPECT_FALSE(DecodeResponse(bytes + "x"));                        // trailing bytes
    EXPECT_FALSE(DecodeResponse(Le(2) + bytes.substr(4)));            // flag neither 0 nor 1
    EXPECT_FALSE(DecodeResponse(std::string()));

    HttpRequestRecord request;
    request.url = "u";
    auto back = DecodeRequest(EncodeRequest(request));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, "u");
    // The two kinds of record are not taken for each other.
    EXPECT_FALSE(DecodeResponse(EncodeRequest(request)));
    EXPECT_FALSE(DecodeRequest(bytes));
}

TEST(HttpExchange, ResponseWrittenWithItsBodyApartReadsAsOneRecord) {
    HttpResponseRecord response;
    response.completed = true;
    response.rawHeaders = "HTTP/1.1 200 OK\r\n\r\n";
    response.cookies = "a=1";
    response.body = std::string(100000, 'p');
    response.requestHandle = 3;
    response.connectHandle = 2;
    response.internetHandle = 1;
    HttpExchange exchange;
    exchange.WriteResponse(response, 3);
    EXPECT_EQ(exchange.kind(), RecordKind::Response);
    // Read gives exactly what EncodeResponse gives, so a reader cannot tell a record written with
    // its body apart from one encoded whole.
    EXPECT_EQ(exchange.Read().bytes, EncodeResponse(response));
    auto taken = exchange.TakeResponse();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->body, response.body);
    EXPECT_EQ(taken->cookies, "a=1");
    EXPECT_EQ(taken->internetHandle, 1u);
    // Taking the response empties the slot, so a second TakeResponse would find nothing.
    EXPECT_EQ(exchange.kind(), RecordKind::None);
    EXPECT_EQ(exchange.Read().bytes, "");

    // The same record written as plain bytes is taken the same way.
    exchange.Write(RecordKind::Response, EncodeResponse(response));
    taken = exchange.TakeResponse();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->body, response.body);
}

TEST(HttpExchange, RequestRecordIsNeverTakenForAResponse) {
    HttpExchange exchange;
    EXPECT_EQ(exchange.kind(), RecordKind::None);
    EXPECT_FALSE(exchange.TakeResponse());
    HttpRequestRecord request;  // valid 1, like completed 1
    request.url = "http://a.test/";
    exchange.WriteRequest(request);
    EXPECT_EQ(exchange.kind(), RecordKind::Request);
    // TakeResponse checks the label and leaves the slot untouched when it is not a response.
    EXPECT_FALSE(exchange.TakeResponse());
    EXPECT_EQ(exchange.Read().bytes, EncodeRequest(request));  // left as it was
    // Bytes that are not a response record are not taken either, whatever the label says.
    exchange.Write(RecordKind::Response, EncodeRequest(request));
    // TakeResponse also decodes the bytes, so a request record under a response label is still
    // refused.
    EXPECT_FALSE(exchange.TakeResponse());
}

TEST(HttpExchange, ReaderNeverSeesAPartialRecord) {
    HttpExchange exchange;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        HttpResponseRecord r;
        for (int i = 0; !stop; ++i) {
            r.completed = i % 2 == 0;
            // Completed alternates and the body runs from 0 to 60000 bytes in steps of 10000, so
            // successive records differ in size and content.
            r.body.assign(static_cast<std::size_t>(i % 7) * 10000, 'b');
            exchange.WriteResponse(r);
        }
    });
    int seen = 0;
    // The loop ends after 20000 records are seen or ten million tries, so a slot that stays empty
    // fails the count below instead of hanging the test.
    for (int i = 0; seen < 20000 && i < 10000000; ++i) {
        HttpExchange::Contents c = exchange.Read();
        if (c.kind == RecordKind::None) continue;
        ++seen;
        ASSERT_TRUE(DecodeResponse(c.bytes).has_value());
    }
    stop = true;
    writer.join();
    EXPECT_EQ(seen, 20000);
}

}  // namespace
}  // namespace vantrel::http
