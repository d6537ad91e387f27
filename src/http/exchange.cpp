#include "http/exchange.h"

#include <cstring>

namespace vantrel::http {

namespace {

void PutInt(std::string& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    out.append(bytes, 4);
}

void PutText(std::string& out, std::string_view s) {
    PutInt(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool Int(std::uint32_t& v) {
        if (bytes_.size() - pos_ < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
        v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        pos_ += 4;
        return true;
    }
    bool Flag(bool& f) {
        std::uint32_t v = 0;
        if (!Int(v) || v > 1) return false;
        f = v == 1;
        return true;
    }
    // Position and length of a text, without copying it.
    bool Span(std::size_t& start, std::size_t& length) {
        std::uint32_t n = 0;
        if (!Int(n) || bytes_.size() - pos_ < n) return false;
        start = pos_;
        length = n;
        pos_ += n;
        return true;
    }
    bool Text(std::string& s) {
        std::size_t start = 0, length = 0;
        if (!Span(start, length)) return false;
        s.assign(bytes_.substr(start, length));
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

struct ResponseLayout {
    HttpResponseRecord fields;  // everything but the body
    std::size_t bodyStart = 0;
    std::size_t bodyLength = 0;
};

std::optional<ResponseLayout> ParseResponse(std::string_view bytes) {
    ResponseLayout layout;
    Reader r(bytes);
    HttpResponseRecord& f = layout.fields;
    if (r.Flag(f.completed) && r.Text(f.rawHeaders) && r.Text(f.cookies) &&
        r.Span(layout.bodyStart, layout.bodyLength) && r.Int(f.requestHandle) &&
        r.Int(f.connectHandle) && r.Int(f.internetHandle) && r.AtEnd()) {
        return layout;
    }
    return std::nullopt;
}

}  // namespace

std::string EncodeRequest(const HttpRequestRecord& r) {
    std::string out;
    PutInt(out, r.valid);
    PutText(out, r.url);
    PutText(out, r.method);
    PutText(out, r.postData);
    PutText(out, r.cookies);
    PutInt(out, r.wantCookies);
    PutText(out, r.proxy);
    PutText(out, r.extraHeaders);
    PutText(out, r.userName);
    PutText(out, r.password);
    PutInt(out, r.wantHeaders);
    PutInt(out, r.useSystemCookieStore);
    return out;
}

std::string EncodeResponse(const HttpResponseRecord& r) {
    std::string out;
    out.reserve(28 + r.rawHeaders.size() + r.cookies.size() + r.body.size());
    PutInt(out, r.completed);
    PutText(out, r.rawHeaders);
    PutText(out, r.cookies);
    PutText(out, r.body);
    PutInt(out, r.requestHandle);
    PutInt(out, r.connectHandle);
    PutInt(out, r.internetHandle);
    return out;
}

std::optional<HttpRequestRecord> DecodeRequest(std::string_view bytes) {
    HttpRequestRecord r;
    Reader in(bytes);
    if (in.Flag(r.valid) && in.Text(r.url) && in.Text(r.method) && in.Text(r.postData) &&
        in.Text(r.cookies) && in.Flag(r.wantCookies) && in.Text(r.proxy) &&
        in.Text(r.extraHeaders) && in.Text(r.userName) && in.Text(r.password) &&
        in.Flag(r.wantHeaders) && in.Flag(r.useSystemCookieStore) && in.AtEnd()) {
        return r;
    }
    return std::nullopt;
}

std::optional<HttpResponseRecord> DecodeResponse(std::string_view bytes) {
    auto layout = ParseResponse(bytes);
    if (!layout) return std::nullopt;
    layout->fields.body.assign(bytes.substr(layout->bodyStart, layout->bodyLength));
    return std::move(layout->fields);
}

std::optional<HttpResponseRecord> DecodeResponse(std::string&& bytes) {
    auto layout = ParseResponse(bytes);
    if (!layout) return std::nullopt;
    bytes.resize(layout->bodyStart + layout->bodyLength);
    bytes.erase(0, layout->bodyStart);
    layout->fields.body = std::move(bytes);
    return std::move(layout->fields);
}

void HttpExchange::Write(RecordKind kind, std::string bytes, InternetHandle cancelTarget) {
    std::string old;
    std::lock_guard lock(mutex_);
    old.swap(bytes_);  // the old record is freed outside the lock
    bytes_ = std::move(bytes);
    kind_ = kind;
    cancelTarget_ = cancelTarget;
    if (abandoned_ && cancelTarget_ != 0) InternetCancel(cancelTarget_);
}

void HttpExchange::WriteRequest(const HttpRequestRecord& record) {
    Write(RecordKind::Request, EncodeRequest(record));
}

void HttpExchange::WriteResponse(const HttpResponseRecord& record, InternetHandle cancelTarget) {
    Write(RecordKind::Response, EncodeResponse(record), cancelTarget);
}

HttpExchange::Contents HttpExchange::Read() const {
    std::lock_guard lock(mutex_);
    return {kind_, bytes_};
}

HttpExchange::Contents HttpExchange::Take() {
    std::lock_guard lock(mutex_);
    Contents contents{kind_, std::move(bytes_)};
    bytes_.clear();
    kind_ = RecordKind::None;
    cancelTarget_ = 0;
    return contents;
}

void HttpExchange::Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    if (cancelTarget_ != 0) InternetCancel(cancelTarget_);
}

bool HttpExchange::abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

}  // namespace vantrel::http
