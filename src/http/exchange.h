#pragma once

// The exchange between a fetch and its request thread: a byte stream that holds one record at a
// time. Every write replaces the whole record at once, under a lock, so a reader sees either the
// old record or the new one, never a part. Next to the bytes the exchange keeps which kind of
// record they are, because a request record and a completed response record both begin with
// the 4-byte value 1.
//
// Record layout: flags and integers are 4-byte little-endian values; a text or byte block is its
// 4-byte little-endian length followed by exactly that many bytes, with no terminator.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "http/internet.h"

namespace vantrel::http {

struct HttpRequestRecord {
    bool valid = true;
    std::string url;
    std::string method;
    std::string postData;
    std::string cookies;
    bool wantCookies = false;
    std::string proxy;
    std::string extraHeaders;
    std::string userName;
    std::string password;
    bool wantHeaders = false;
    bool useSystemCookieStore = false;
};

// Interim: completed 0, empty results, the three open handles. Final: completed 1, the results,
// the same handles. Failure: completed 0, empty results, all handles 0.
struct HttpResponseRecord {
    bool completed = false;
    std::string rawHeaders;
    std::string cookies;
    std::string body;
    InternetHandle requestHandle = 0;
    InternetHandle connectHandle = 0;
    InternetHandle internetHandle = 0;
};

std::string EncodeRequest(const HttpRequestRecord& record);
std::string EncodeResponse(const HttpResponseRecord& record);
// nullopt unless the bytes hold exactly one well-formed record.
std::optional<HttpRequestRecord> DecodeRequest(std::string_view bytes);
std::optional<HttpResponseRecord> DecodeResponse(std::string_view bytes);

enum class RecordKind { None, Request, Response };

class HttpExchange {
  public:
    struct Contents {
        RecordKind kind = RecordKind::None;
        std::string bytes;
    };

    // Rewinds, cuts and writes the record whole. cancelTarget is the request that Abandon()
    // cancels while this record stands (0: none).
    void Write(RecordKind kind, std::string bytes, InternetHandle cancelTarget = 0);
    void WriteRequest(const HttpRequestRecord& record);
    // The body is taken over, not copied: the stream keeps it as a piece of its own between the
    // fields before and after it, and reads the same bytes as one written in one piece.
    void WriteResponse(HttpResponseRecord record, InternetHandle cancelTarget = 0);

    // The whole stream.
    Contents Read() const;
    RecordKind kind() const;
    // Moves a response record out, decoded, and leaves the exchange empty; nullopt (and the
    // exchange untouched) when it holds no well-formed response record.
    std::optional<HttpResponseRecord> TakeResponse();

    // The waiting side gives up: the request published now is cancelled through the internet
    // layer, and so is any request published later, at once.
    void Abandon();
    bool abandoned() const;

    // The request thread notes every time bytes of the response arrive, so that the waiting
    // side can tell a transfer that flows from one that stalls. Safe from any thread.
    void NoteProgress() { progress_.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t progress() const { return progress_.load(std::memory_order_relaxed); }

  private:
    void Replace(RecordKind kind, std::string head, std::string body, std::string tail,
                 InternetHandle cancelTarget);

    mutable std::mutex mutex_;
    RecordKind kind_ = RecordKind::None;
    // The stream is head_ + body_ + tail_; body_ and tail_ are empty unless a response record
    // was written with its body apart.
    std::string head_;
    std::string body_;
    std::string tail_;
    InternetHandle cancelTarget_ = 0;
    bool abandoned_ = false;
    std::atomic<std::uint64_t> progress_{0};
};

}  // namespace vantrel::http
