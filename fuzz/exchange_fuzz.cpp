// The exchange between a fetch and its request thread: records decode only when well formed,
// what decodes encodes back to the same bytes, and the exchange hands back exactly what was
// written, whether the body was written apart or not.
//
// Input: option byte (bit 1: the rest is taken as record fields, separated by NULs; otherwise
// as the bytes of a record), then the rest.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "http/exchange.h"

namespace {

using namespace vantrel::http;
using vantrel::fuzz::Check;

bool Same(const HttpRequestRecord& a, const HttpRequestRecord& b) {
    return a.valid == b.valid && a.url == b.url && a.method == b.method &&
           a.postData == b.postData && a.cookies == b.cookies && a.wantCookies == b.wantCookies &&
           a.proxy == b.proxy && a.extraHeaders == b.extraHeaders && a.userName == b.userName &&
           a.password == b.password && a.wantHeaders == b.wantHeaders &&
           a.useSystemCookieStore == b.useSystemCookieStore;
}

bool Same(const HttpResponseRecord& a, const HttpResponseRecord& b) {
    return a.completed == b.completed && a.rawHeaders == b.rawHeaders && a.cookies == b.cookies &&
           a.body == b.body && a.requestHandle == b.requestHandle &&
           a.connectHandle == b.connectHandle && a.internetHandle == b.internetHandle;
}

std::uint32_t Number(std::string_view s) {
    std::uint32_t v = 0;
    for (const char c : s) v = v * 31 + static_cast<unsigned char>(c);
    return v;
}

// Arbitrary bytes: decoding never reads past them, and whatever decodes is their only form.
void CheckBytes(std::string_view bytes) {
    if (const auto request = DecodeRequest(bytes)) {
        Check(EncodeRequest(*request) == bytes, "a decoded request encodes to its bytes");
    }
    const auto response = DecodeResponse(bytes);
    if (response) {
        Check(EncodeResponse(*response) == bytes, "a decoded response encodes to its bytes");
    }

    HttpExchange exchange;
    exchange.Write(RecordKind::Response, std::string(bytes));
    const auto taken = exchange.TakeResponse();
    Check(taken.has_value() == response.has_value(), "the exchange decodes as DecodeResponse");
    if (taken) {
        Check(Same(*taken, *response), "the exchange hands back the response written");
        Check(exchange.kind() == RecordKind::None && exchange.Read().bytes.empty(),
              "a response taken leaves the exchange empty");
    } else {
        const auto left = exchange.Read();
        Check(left.kind == RecordKind::Response && left.bytes == bytes,
              "a malformed record is left where it was");
    }

    exchange.Write(RecordKind::Request, std::string(bytes));
    Check(!exchange.TakeResponse(), "a request is never taken for a response");
}

// Records built from the input travel through the exchange unchanged.
void CheckRecords(vantrel::fuzz::Input& input) {
    HttpRequestRecord request;
    request.url = input.Next();
    request.method = input.Next();
    request.postData = input.Next();
    request.cookies = input.Next();
    request.proxy = input.Next();
    request.extraHeaders = input.Next();
    request.userName = input.Next();
    request.password = input.Next();
    const std::uint32_t bits = Number(input.Next());
    request.valid = bits & 1;
    request.wantCookies = bits & 2;
    request.wantHeaders = bits & 4;
    request.useSystemCookieStore = bits & 8;

    HttpResponseRecord response;
    response.completed = bits & 16;
    response.rawHeaders = input.Next();
    response.cookies = input.Next();
    response.body = input.Next();
    response.requestHandle = Number(input.Next());
    response.connectHandle = Number(input.Next());
    response.internetHandle = Number(input.Next());

    const std::string requestBytes = EncodeRequest(request);
    const auto request2 = DecodeRequest(requestBytes);
    Check(request2 && Same(*request2, request), "a request decodes as it was encoded");

    const std::string responseBytes = EncodeResponse(response);
    const auto response2 = DecodeResponse(responseBytes);
    Check(response2 && Same(*response2, response), "a response decodes as it was encoded");
    // Cut anywhere, a record no longer decodes.
    for (std::size_t cut = 0; cut < responseBytes.size(); cut += 1 + cut / 8) {
        Check(!DecodeResponse(std::string_view(responseBytes).substr(0, cut)),
              "a cut response does not decode");
    }

    HttpExchange exchange;
    exchange.WriteRequest(request);
    Check(exchange.Read().kind == RecordKind::Request && exchange.Read().bytes == requestBytes,
          "the exchange holds the request as encoded");
    Check(!exchange.TakeResponse(), "a request is never taken for a response");

    // The body goes apart from the fields around it; the bytes read are the same.
    exchange.WriteResponse(response);
    Check(exchange.Read().bytes == responseBytes, "a response written in pieces reads whole");
    const auto taken = exchange.TakeResponse();
    Check(taken && Same(*taken, response), "a response written in pieces is taken whole");
    Check(exchange.kind() == RecordKind::None, "a response taken leaves the exchange empty");

    // Giving up cancels whatever handle is published; a handle that is not open is harmless.
    exchange.Abandon();
    exchange.WriteResponse(response, response.requestHandle);
    Check(exchange.abandoned(), "an abandoned exchange stays abandoned");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::Input input(data, size);
    if (input.Option(1)) {
        CheckRecords(input);
    } else {
        CheckBytes(input.Rest());
    }
    return 0;
}
