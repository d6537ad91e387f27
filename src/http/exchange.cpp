/*
 * Encodes request and response records into the length-prefixed little-endian layout and decodes
 * them with a bounds-checked cursor. HttpExchange keeps one record at a time under a mutex. A
 * response can be stored as three pieces, head, body and tail, so its body is moved in rather than
 * copied. Read joins the pieces, and TakeResponse decodes them, checking the body against the
 * length field at the end of the head. Replace and Abandon share the abandoned flag and the cancel
 * target, so a request published after abandonment is cancelled as soon as it is written.
 */
#include "http/exchange.h"

#include <cstring>

namespace vantrel::http {

namespace {

// Writes the low byte first, so 0x01020304 becomes the bytes 04 03 02 01. Reader::Int and
// TakeResponse reassemble it in the same order.
void PutInt(std::string& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    out.append(bytes, 4);
}

// A text is its 4-byte length followed by its bytes, so an empty text is just four zero bytes.
void PutText(std::string& out, std::string_view s) {
    PutInt(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

// A cursor over encoded bytes: every read checks what is left before it moves pos_ and returns
// false on a shortfall. The decoders chain reads with &&, so the first failure stops the rest.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool Int(std::uint32_t& v) {
        // pos_ never passes bytes_.size(), so the subtraction cannot wrap; with fewer than 4 bytes
        // left the read fails.
        if (bytes_.size() - pos_ < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
        // p[3] is widened before the shift because an unsigned char promotes to int, and a value
        // of 128 or more shifted left by 24 would reach the int's sign bit.
        v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        pos_ += 4;
        return true;
    }
    bool Flag(bool& f) {
        std::uint32_t v = 0;
        // Only 0 and 1 are accepted; any other value makes the whole decode fail.
        if (!Int(v) || v > 1) return false;
        f = v == 1;
        return true;
    }
    // Position and length of a text, without copying it.
    bool Span(std::size_t& start, std::size_t& length) {
        std::uint32_t n = 0;
        // A length larger than the bytes left fails before pos_ moves, so a bad length cannot
        // reach past the end.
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
    // The decoders require this, so bytes left over after the last field reject the record.
    bool AtEnd() const { return pos_ == bytes_.size(); }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

// The field order must match DecodeRequest exactly; each bool goes out as a 4-byte 0 or 1.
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

namespace {

// The fields before the body, with the body's length, and the fields after it.
std::string ResponseHead(const HttpResponseRecord& r) {
    std::string out;
    // 16 covers the four 4-byte integers written here.
    out.reserve(16 + r.rawHeaders.size() + r.cookies.size());
    PutInt(out, r.completed);
    PutText(out, r.rawHeaders);
    PutText(out, r.cookies);
    // Only the body's length is written, not the body itself, so the head always ends with these 4
    // bytes; TakeResponse finds them as the last four of head_.
    PutInt(out, static_cast<std::uint32_t>(r.body.size()));
    return out;
}

// These are 12 bytes: the three handles in the order DecodeResponse reads them after the body.
std::string ResponseTail(const HttpResponseRecord& r) {
    std::string out;
    PutInt(out, r.requestHandle);
    PutInt(out, r.connectHandle);
    PutInt(out, r.internetHandle);
    return out;
}

}  // namespace

std::string EncodeResponse(const HttpResponseRecord& r) {
    std::string out = ResponseHead(r);
    // 12 is the size of the tail.
    out.reserve(out.size() + r.body.size() + 12);
    out += r.body;
    out += ResponseTail(r);
    return out;
}

std::optional<HttpRequestRecord> DecodeRequest(std::string_view bytes) {
    HttpRequestRecord r;
    Reader in(bytes);
    // The order mirrors EncodeRequest, and AtEnd rejects input with extra bytes.
    if (in.Flag(r.valid) && in.Text(r.url) && in.Text(r.method) && in.Text(r.postData) &&
        in.Text(r.cookies) && in.Flag(r.wantCookies) && in.Text(r.proxy) &&
        in.Text(r.extraHeaders) && in.Text(r.userName) && in.Text(r.password) &&
        in.Flag(r.wantHeaders) && in.Flag(r.useSystemCookieStore) && in.AtEnd()) {
        return r;
    }
    return std::nullopt;
}

std::optional<HttpResponseRecord> DecodeResponse(std::string_view bytes) {
    HttpResponseRecord r;
    Reader in(bytes);
    // The body is read as an ordinary text, because the head's last integer serves as its length
    // prefix. A record from EncodeResponse and one joined from WriteResponse's pieces therefore
    // decode alike.
    if (in.Flag(r.completed) && in.Text(r.rawHeaders) && in.Text(r.cookies) && in.Text(r.body) &&
        in.Int(r.requestHandle) && in.Int(r.connectHandle) && in.Int(r.internetHandle) &&
        in.AtEnd()) {
        return r;
    }
    return std::nullopt;
}

// Every piece of the record's state changes in one critical section, so Read and TakeResponse
// never pair a head from one record with a body from another.
void HttpExchange::Replace(RecordKind kind, std::string head, std::string body, std::string tail,
                           InternetHandle cancelTarget) {
    std::lock_guard lock(mutex_);
    // The old record goes out with the arguments, after the lock is released.
    head_.swap(head);
    body_.swap(body);
    tail_.swap(tail);
    kind_ = kind;
    cancelTarget_ = cancelTarget;
    // If the waiting side has already given up, a request published now is cancelled at once,
    // while the lock is still held; a cancelTarget of 0 means there is nothing to cancel.
    if (abandoned_ && cancelTarget_ != 0) InternetCancel(cancelTarget_);
}

void HttpExchange::Write(RecordKind kind, std::string bytes, InternetHandle cancelTarget) {
    // The whole record goes into head_, and the empty body and tail mark it as written in one
    // piece.
    Replace(kind, std::move(bytes), {}, {}, cancelTarget);
}

void HttpExchange::WriteRequest(const HttpRequestRecord& record) {
    Write(RecordKind::Request, EncodeRequest(record));
}

void HttpExchange::WriteResponse(HttpResponseRecord record, InternetHandle cancelTarget) {
    // The head carries the body's length, so it must be built before the body is moved out of
    // record.
    std::string head = ResponseHead(record);
    std::string tail = ResponseTail(record);
    Replace(RecordKind::Response, std::move(head), std::move(record.body), std::move(tail),
            cancelTarget);
}

HttpExchange::Contents HttpExchange::Read() const {
    std::lock_guard lock(mutex_);
    // Joins the pieces into one string, the same bytes EncodeResponse would have produced.
    Contents contents{kind_, head_};
    contents.bytes += body_;
    contents.bytes += tail_;
    return contents;
}

RecordKind HttpExchange::kind() const {
    std::lock_guard lock(mutex_);
    return kind_;
}

std::optional<HttpResponseRecord> HttpExchange::TakeResponse() {
    std::lock_guard lock(mutex_);
    if (kind_ != RecordKind::Response) return std::nullopt;
    std::optional<HttpResponseRecord> record;
    // An empty body and tail come only from Write, which keeps the whole record in head_;
    // WriteResponse always leaves a 12-byte tail.
    if (body_.empty() && tail_.empty()) {
        record = DecodeResponse(head_);
    } else {
        // Written in pieces: the fields around the body are decoded with an empty body in
        // their place, and the body is checked against its length field and moved over.
        std::string joined = head_;
        // The body-length field is the last four bytes of head_. Zeroing it in the copy makes
        // DecodeResponse read an empty body and then go on to the tail.
        const std::size_t lengthAt = joined.size() - 4;
        joined.replace(lengthAt, 4, std::string(4, '\0'));
        joined += tail_;
        record = DecodeResponse(joined);
        const auto* p = reinterpret_cast<const unsigned char*>(head_.data() + lengthAt);
        // The length is read back from head_ itself, low byte first, as Reader::Int does.
        const std::uint32_t length =
            p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        // A length that disagrees with body_ rejects the record, even when the fields around it
        // decoded.
        if (record && length == body_.size()) {
            record->body = std::move(body_);
        } else {
            record.reset();
        }
    }
    // On failure the exchange is left as it was, so the record can still be read.
    if (!record) return std::nullopt;
    head_.clear();
    body_.clear();
    tail_.clear();
    // Clearing the cancel target keeps a later Abandon from cancelling a request whose record was
    // already taken.
    kind_ = RecordKind::None;
    cancelTarget_ = 0;
    return record;
}

void HttpExchange::Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    // The flag stays set, and Replace checks it, so each later record with a cancel target is
    // cancelled as it is written.
    if (cancelTarget_ != 0) InternetCancel(cancelTarget_);
}

bool HttpExchange::abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

}  // namespace vantrel::http
