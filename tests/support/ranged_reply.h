#pragma once

// A reply to a request with "Range: bytes=A-B" as a server that honours ranges gives: 206 with
// that part of the file and its Content-Range; the whole file with 200 for no range or one this
// simple reading does not take.

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/test_server.h"

namespace vantrel::testing {

inline Reply RangedReply(const Request& request, const std::string& file, const std::string& type) {
    Reply reply;
    reply.contentType = type;
    const std::string range = request.Header("Range");
    unsigned long long from = 0, to = 0;
    if (std::sscanf(range.c_str(), "bytes=%llu-%llu", &from, &to) != 2 || from >= file.size() ||
        to < from) {
        reply.body = file;
        return reply;
    }
    to = std::min<unsigned long long>(to, file.size() - 1);
    reply.status = 206;
    reply.body = file.substr(from, to - from + 1);
    reply.extraHeaders = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(to) +
                         "/" + std::to_string(file.size()) + "\r\n";
    return reply;
}

inline void ServeRanged(TestServer& server, const std::string& route, std::string file,
                        std::string type) {
    server.Handle(route, [file = std::move(file), type = std::move(type)](const Request& request) {
        return RangedReply(request, file, type);
    });
}

}  // namespace vantrel::testing
