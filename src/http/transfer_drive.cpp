/*
 * libcurl calls OnHeader and OnBody while DriveTransfer runs the multi handle on the calling
 * thread, and both write into the request's HandleState, which DriveTransfer reads to decide when
 * to stop. OnBody copies bytes straight into a waiting reader's room when one is set, and
 * otherwise appends them to buffer after readPos. It pauses the transfer once enough waits unread.
 * OnHeader builds each response's header block and publishes it to headers only at the blank line
 * that ends it.
 */
#include "http/transfer_drive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "text/ascii.h"

namespace vantrel::http {

namespace {

// ResponseBegun is met by unread body bytes even before headersDone is seen; BodyWaiting also
// counts bytes already copied into the reader's direct room.
bool Holds(const HandleState& h, DriveUntil until) {
    switch (until) {
        case DriveUntil::ResponseBegun:
            return h.FinalHeaders() || h.Unread() > 0;
        case DriveUntil::BodyWaiting:
            return h.Unread() > 0 || h.directGot > 0;
    }
    // Only reached for a value outside the enum; true stops the drive instead of looping.
    return true;
}

}  // namespace

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* h = static_cast<HandleState*>(user);
    const std::size_t n = size * count;
    // Checked before anything is taken, so no part of an over-cap piece is stored: with received
    // 10 below the cap, a 16-byte piece is refused whole.
    if (h->received + n > kMaxBodyBytes) return 0;  // ends the transfer with a write error
    // A reader waiting with room gets the bytes without a copy in between; what does not fit
    // is buffered for its next read.
    std::size_t taken = 0;
    if (h->direct != nullptr && h->directGot < h->directRoom) {
        taken = std::min(n, h->directRoom - h->directGot);
        std::memcpy(h->direct + h->directGot, data, taken);
        h->directGot += taken;
        data += taken;
    }
    // Only bytes not taken at all may be refused for now.
    if (taken == 0 && h->Unread() >= kPauseAtBytes) {
        // libcurl keeps a refused piece and delivers it again after unpausing, so nothing is
        // counted here; a partly taken piece cannot be refused, hence taken == 0.
        h->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Counted in two steps, the direct part now and the buffered rest below, so received equals
    // every byte accepted.
    h->received += taken;
    if (taken == n) return n;
    // A fully read buffer is emptied; past half read, the read part is erased, e.g. readPos 600 of
    // 1000 drops 600 and keeps 400, so an erase moves at most half.
    if (h->readPos == h->buffer.size()) {
        h->buffer.clear();
        h->readPos = 0;
    } else if (h->readPos > h->buffer.size() / 2) {
        h->buffer.erase(0, h->readPos);
        h->readPos = 0;
    }
    // data was advanced past the taken part, so only the n - taken leftover bytes are buffered.
    h->buffer.append(data, n - taken);
    h->received += n - taken;
    return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* h = static_cast<HandleState*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A status line resets the block, headersDone and hasLocation, so after redirects only the
    // last response counts.
    if (line.substr(0, 5) == "HTTP/") {
        // Each response (redirect, challenge, interim) starts a new block; the last one counts.
        h->block.assign(line);
        h->block += "\r\n";
        h->headersDone = false;
        h->hasLocation = false;
        std::size_t space = line.find(' ');
        // The number after the first space, e.g. 302 for "HTTP/1.1 302 Found"; 0 when the line has
        // no space.
        h->status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
    } else if (line.empty()) {
        h->block += "\r\n";
        // Published only at the blank line, so headers never holds half a block.
        h->headers = h->block;
        h->headersDone = true;
    } else {
        h->block.append(line);
        h->block += "\r\n";
        if (text::StartsWithIgnoreCase(line, "location:")) h->hasLocation = true;
        // Unlike hasLocation, never reset by a new status line: a Set-Cookie anywhere in the
        // redirect chain stays noted.
        if (text::StartsWithIgnoreCase(line, "set-cookie:")) h->sawSetCookie = true;
    }
    // Any other return value would make libcurl abort the transfer.
    return n;
}

bool DriveTransfer(HandleState& h, DriveUntil until) {
    CURLM* multi = h.transfer->multi;
    for (;;) {
        // Checked first on every pass, so a cancel wins even over a condition that already holds.
        if (h.cancelled) return false;
        // done returns true even when the condition never held; the caller tells them apart by
        // done and result.
        if (Holds(h, until) || h.done) return true;
        int running = 0;
        // A multi failure becomes a finished transfer, so the next pass ends the loop instead of
        // retrying.
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            h.done = true;
            h.result = CURLE_FAILED_INIT;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                h.done = true;
                h.result = msg->data.result;
            }
        }
        // Rechecked before polling, so a met condition or an ended transfer does not wait out a
        // poll.
        if (Holds(h, until) || h.done || h.cancelled) continue;
        // Waits for socket activity or a wake-up, at most kPollMilliseconds, then performs again.
        curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
}

}  // namespace vantrel::http
