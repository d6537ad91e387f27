#include "http/internet.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "http/url.h"
#include "text/text.h"

namespace vantrel::http {

namespace {

// While this much of a body waits unread, the transfer is paused, so that a fast server and a
// slow reader never pile the body up in memory twice.
constexpr std::size_t kPauseAtBytes = std::size_t{1} << 20;
// The poll wakes at least this often even without a wake-up, as a second line of defence.
constexpr int kPollMilliseconds = 100;

struct CaFile {
    std::mutex mutex;
    std::string path;
};

CaFile& TrustedCaFile() {
    static CaFile* file = new CaFile;
    return *file;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           text::AsciiLower(s.substr(0, prefix.size()), text::CodePage::Utf8) ==
               text::AsciiLower(prefix, text::CodePage::Utf8);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithIgnoreCase(a, b);
}

std::string_view TrimAscii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits header text into its lines; a missing final "\r\n" still ends a line.
std::vector<std::string> HeaderLines(std::string_view headers) {
    std::vector<std::string> lines;
    while (!headers.empty()) {
        std::size_t end = headers.find("\r\n");
        std::string_view line = headers.substr(0, end);
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        headers.remove_prefix(end + 2);
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------
// The cookie store: one share for every transfer, kept in the cookie file.

class CookieStore {
  public:
    static CookieStore& Get() {
        static CookieStore* store = new CookieStore;  // never destroyed: threads may outlive main
        return *store;
    }

    CURLSH* share() {
        std::lock_guard lock(mutex_);
        OpenLocked();
        return share_;
    }

    std::string Path() {
        std::lock_guard lock(mutex_);
        if (path_.empty()) path_ = DefaultPath();
        return path_;
    }

    void SetPath(std::string path) {
        std::lock_guard lock(mutex_);
        if (store_ != nullptr) {
            curl_easy_setopt(store_, CURLOPT_COOKIEJAR, nullptr);
            curl_easy_setopt(store_, CURLOPT_COOKIELIST, "ALL");
            curl_easy_cleanup(store_);
            store_ = nullptr;
        }
        path_ = std::move(path);
        OpenLocked();
    }

    bool Add(const std::string& netscapeLine) {
        std::lock_guard lock(mutex_);
        OpenLocked();
        if (curl_easy_setopt(store_, CURLOPT_COOKIELIST, netscapeLine.c_str()) != CURLE_OK) {
            return false;
        }
        FlushLocked();
        return true;
    }

    void Flush() {
        std::lock_guard lock(mutex_);
        OpenLocked();
        FlushLocked();
    }

  private:
    CookieStore() {
        GlobalInit();
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }

    static std::string DefaultPath() {
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        std::string base;
        if (xdg != nullptr && *xdg != '\0') {
            base = xdg;
        } else {
            const char* home = std::getenv("HOME");
            base = std::string(home != nullptr ? home : ".") + "/.config";
        }
        return base + "/vantrel/cookies.txt";
    }

    // The store handle loads the file into the share and writes the share back to it.
    void OpenLocked() {
        if (store_ != nullptr) return;
        if (path_.empty()) path_ = DefaultPath();
        store_ = curl_easy_init();
        curl_easy_setopt(store_, CURLOPT_SHARE, share_);
        curl_easy_setopt(store_, CURLOPT_COOKIEFILE, path_.c_str());
        curl_easy_setopt(store_, CURLOPT_COOKIEJAR, path_.c_str());
        // Session cookies of an earlier run end with that run, as they do in a browser.
        curl_easy_setopt(store_, CURLOPT_COOKIESESSION, 1L);
        curl_easy_setopt(store_, CURLOPT_COOKIELIST, "RELOAD");
    }

    void FlushLocked() {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
        curl_easy_setopt(store_, CURLOPT_COOKIELIST, "FLUSH");
        // Cookies are credentials: the file is for its owner's eyes only.
        std::filesystem::permissions(
            path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::replace, ec);
    }

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CookieStore*>(self)->locks_[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CookieStore*>(self)->locks_[data].unlock();
    }

    std::mutex mutex_;
    std::mutex locks_[CURL_LOCK_DATA_LAST];
    CURLSH* share_ = nullptr;
    CURL* store_ = nullptr;
    std::string path_;
};

// ---------------------------------------------------------------------------------------------
// Idle transfers. The connection cache lives in the multi handle, so a multi handle and its
// easy handle travel together; a transfer that takes part in cookies never serves a request that
// must not, and the other way round.

struct Transfer {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool cookies = false;
    std::string key;  // scheme, server, port and proxy of the last use

    ~Transfer() {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }
};

class TransferPool {
  public:
    static TransferPool& Get() {
        static TransferPool* pool = new TransferPool;  // never destroyed, like the store
        return *pool;
    }

    std::unique_ptr<Transfer> Borrow(bool cookies, const std::string& key) {
        {
            std::lock_guard lock(mutex_);
            // Prefer a transfer whose cache holds a connection to the same server.
            for (int pass = 0; pass < 2; ++pass) {
                for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
                    if ((*it)->cookies == cookies && (pass == 1 || (*it)->key == key)) {
                        auto transfer = std::move(*it);
                        idle_.erase(std::next(it).base());
                        return transfer;
                    }
                }
            }
        }
        auto transfer = std::make_unique<Transfer>();
        transfer->multi = curl_multi_init();
        transfer->easy = curl_easy_init();
        transfer->cookies = cookies;
        if (transfer->multi == nullptr || transfer->easy == nullptr) return nullptr;
        return transfer;
    }

    void Return(std::unique_ptr<Transfer> transfer) {
        std::unique_ptr<Transfer> surplus;
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(transfer));
            if (idle_.size() > kIdleTransferPool) {
                surplus = std::move(idle_.front());
                idle_.erase(idle_.begin());
            }
        }
    }

  private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> idle_;
};

// ---------------------------------------------------------------------------------------------
// Handles.

enum class Kind { Internet, Connect, Request };

struct Handle {
    Kind kind = Kind::Internet;

    // Settings, copied down from the parent when a child is opened.
    std::string agent;
    bool useProxy = false;
    std::string proxyList;
    std::string server;
    long long port = 0;
    std::string user;
    std::string password;
    std::string verb;
    std::string object;
    bool http10 = false;
    std::uint32_t flags = 0;
    bool secure = false;
    std::vector<std::string> addedHeaders;

    // Transfer state, touched only by the thread that uses the request.
    std::unique_ptr<Transfer> transfer;
    curl_slist* headerList = nullptr;
    bool started = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    std::string buffer;
    std::size_t readPos = 0;
    bool paused = false;
    std::size_t received = 0;
    std::string block;    // header block of the response now coming in
    std::string headers;  // the last complete header block
    bool headersDone = false;
    long status = 0;
    bool hasLocation = false;
    bool sawSetCookie = false;

    // Shared with cancelling and closing threads; all but `cancelled` under the registry lock.
    std::atomic<bool> cancelled{false};
    bool closed = false;
    int inUse = 0;
    CURLM* wakeTarget = nullptr;

    std::size_t Unread() const { return buffer.size() - readPos; }
    bool AwaitsCredentials() const {
        return (status == 401 && (!user.empty() || !password.empty())) || status == 407;
    }
    // The headers now complete belong to the response that the body will come with.
    bool FinalHeaders() const {
        return headersDone && status >= 200 && !(status >= 300 && status < 400 && hasLocation) &&
               !AwaitsCredentials();
    }
};

void Destroy(std::unique_ptr<Handle> handle);

class Registry {
  public:
    static Registry& Get() {
        static Registry* registry = new Registry;
        return *registry;
    }

    InternetHandle Add(std::unique_ptr<Handle> handle) {
        std::lock_guard lock(mutex_);
        do {
            ++next_;
        } while (next_ == 0 || handles_.count(next_) != 0);
        handles_.emplace(next_, std::move(handle));
        return next_;
    }

    // Marks the handle as in use by the calling thread; nullptr when it is gone or closed.
    Handle* Acquire(InternetHandle id, Kind kind) {
        std::lock_guard lock(mutex_);
        auto it = handles_.find(id);
        if (it == handles_.end() || it->second->closed || it->second->kind != kind) return nullptr;
        ++it->second->inUse;
        return it->second.get();
    }

    void Release(InternetHandle id) {
        std::unique_ptr<Handle> gone;
        {
            std::lock_guard lock(mutex_);
            auto it = handles_.find(id);
            if (it == handles_.end()) return;
            if (--it->second->inUse == 0 && it->second->closed) {
                gone = std::move(it->second);
                handles_.erase(it);
            }
        }
        if (gone) Destroy(std::move(gone));
    }

    void SetWakeTarget(Handle* handle, CURLM* multi) {
        std::lock_guard lock(mutex_);
        handle->wakeTarget = multi;
    }

    bool Cancel(InternetHandle id) {
        std::lock_guard lock(mutex_);
        auto it = handles_.find(id);
        if (it == handles_.end()) return false;
        CancelLocked(*it->second);
        return true;
    }

    bool Close(InternetHandle id) {
        std::unique_ptr<Handle> gone;
        {
            std::lock_guard lock(mutex_);
            auto it = handles_.find(id);
            if (it == handles_.end() || it->second->closed) return false;
            it->second->closed = true;
            CancelLocked(*it->second);
            if (it->second->inUse == 0) {
                gone = std::move(it->second);
                handles_.erase(it);
            }
        }
        // A thread still inside a call on this handle frees it on its way out (Release).
        if (gone) Destroy(std::move(gone));
        return true;
    }

    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return handles_.size();
    }

  private:
    // The multi handle cannot go away meanwhile: it is freed only after the handle has left the
    // map, which needs this lock.
    static void CancelLocked(Handle& handle) {
        handle.cancelled = true;
        // Only a thread inside a call can be blocked; a wake-up for nobody would only cut the
        // next request's first wait short.
        if (handle.wakeTarget != nullptr && handle.inUse > 0) curl_multi_wakeup(handle.wakeTarget);
    }

    std::mutex mutex_;
    std::unordered_map<InternetHandle, std::unique_ptr<Handle>> handles_;
    InternetHandle next_ = 0;
};

// Keeps a handle marked as in use for the length of a call.
class Use {
  public:
    Use(InternetHandle id, Kind kind) : id_(id), handle_(Registry::Get().Acquire(id, kind)) {}
    ~Use() {
        if (handle_ != nullptr) Registry::Get().Release(id_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Handle* operator->() const { return handle_; }
    Handle& operator*() const { return *handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    InternetHandle id_;
    Handle* handle_;
};

void Destroy(std::unique_ptr<Handle> handle) {
    if (handle->transfer) {
        Transfer* transfer = handle->transfer.get();
        // Removing an unfinished transfer closes its connection; a finished one stays cached.
        if (handle->started) curl_multi_remove_handle(transfer->multi, transfer->easy);
        // Nothing of this request may stay attached to a transfer that goes back to the pool.
        // The list of cookie file names is freed first: a reset drops it without freeing it.
        curl_easy_setopt(transfer->easy, CURLOPT_COOKIEFILE, nullptr);
        curl_easy_reset(transfer->easy);
        const bool keepsCookies = transfer->cookies;
        TransferPool::Get().Return(std::move(handle->transfer));
        if (handle->sawSetCookie && keepsCookies) CookieStore::Get().Flush();
    }
    curl_slist_free_all(handle->headerList);
}

// ---------------------------------------------------------------------------------------------
// The transfer of one request.

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* h = static_cast<Handle*>(user);
    const std::size_t n = size * count;
    if (h->received + n > kMaxBodyBytes) return 0;  // ends the transfer with a write error
    if (h->Unread() >= kPauseAtBytes) {
        h->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (h->readPos == h->buffer.size()) {
        h->buffer.clear();
        h->readPos = 0;
    } else if (h->readPos > h->buffer.size() / 2) {
        h->buffer.erase(0, h->readPos);
        h->readPos = 0;
    }
    h->buffer.append(data, n);
    h->received += n;
    return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* h = static_cast<Handle*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // Each response (redirect, challenge, interim) starts a new block; the last one counts.
        h->block.assign(line);
        h->block += "\r\n";
        h->headersDone = false;
        h->hasLocation = false;
        std::size_t space = line.find(' ');
        h->status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
    } else if (line.empty()) {
        h->block += "\r\n";
        h->headers = h->block;
        h->headersDone = true;
    } else {
        h->block.append(line);
        h->block += "\r\n";
        if (StartsWithIgnoreCase(line, "location:")) h->hasLocation = true;
        if (StartsWithIgnoreCase(line, "set-cookie:")) h->sawSetCookie = true;
    }
    return n;
}

// Runs the transfer until `ready` holds or it ends; false when the request was cancelled.
template <typename Ready>
bool Drive(Handle& h, Ready ready) {
    CURLM* multi = h.transfer->multi;
    for (;;) {
        if (h.cancelled) return false;
        if (ready() || h.done) return true;
        int running = 0;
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
        if (ready() || h.done || h.cancelled) continue;
        curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
}

// The proxy for a scheme from a list such as "http=host:port https=other:port" or "host:port".
std::string ProxyFor(std::string_view list, std::string_view scheme) {
    std::string normalized(list);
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
        if (eq != std::string_view::npos) {
            if (!EqualsIgnoreCase(entry.substr(0, eq), scheme)) continue;
            entry.remove_prefix(eq + 1);
        }
        if (entry.empty()) continue;
        if (entry.find("://") != std::string_view::npos) return std::string(entry);
        return "http://" + std::string(entry);
    }
    return {};
}

// Bytes that may not stand in a request line go out percent-encoded; all else is kept as it is.
std::string EncodeObject(std::string_view object) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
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

bool Configure(Handle& h, std::string_view sendHeaders, std::string_view body) {
    CURL* easy = h.transfer->easy;
    const std::string scheme = h.secure ? "https" : "http";
    std::string url = scheme + "://" + h.server;
    if (h.port != 0) url += ":" + std::to_string(h.port);
    url += EncodeObject(h.object);

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     h.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A host-name lookup that hangs must not hold up the end of a request that is given up (a
    // time limit, a cancel, the window closing): its resolver thread is left to end on its own
    // rather than waited for when the transfer is removed.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!h.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, h.agent.c_str());
    {
        CaFile& ca = TrustedCaFile();
        std::lock_guard lock(ca.mutex);
        if (!ca.path.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.path.c_str());
    }
    // An empty proxy also keeps the environment's proxy variables out.
    const std::string proxy = h.useProxy ? ProxyFor(h.proxyList, scheme) : std::string();
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    if (!h.user.empty() || !h.password.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, h.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, h.password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
    }
    if (h.transfer->cookies) {
        curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::Get().share());
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &h);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &h);

    const bool isPost = h.verb == "POST";
    std::vector<std::string> lines = h.addedHeaders;
    for (auto& line : HeaderLines(sendHeaders)) lines.push_back(std::move(line));
    bool hasAccept = false, hasContentType = false;
    for (const auto& line : lines) {
        hasAccept = hasAccept || StartsWithIgnoreCase(line, "accept:");
        hasContentType = hasContentType || StartsWithIgnoreCase(line, "content-type:");
    }
    // Only the lines asked for go out: no default Accept line, no Expect handshake, and no
    // form Content-Type the caller did not write.
    if (!hasAccept) lines.emplace_back("Accept:");
    lines.emplace_back("Expect:");
    if (!hasContentType && (isPost || !body.empty())) lines.emplace_back("Content-Type:");
    for (const auto& line : lines) {
        curl_slist* next = curl_slist_append(h.headerList, line.c_str());
        if (next == nullptr) return false;
        h.headerList = next;
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, h.headerList);

    if (h.verb == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (h.verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (isPost || !body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, std::string(body).c_str());
        }
        if (!isPost) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, h.verb.c_str());
    }
    return true;
}

std::string CanonicalVerb(std::string_view verb) {
    if (verb.empty()) return "GET";
    for (std::string_view known : {"GET", "POST", "HEAD"}) {
        if (EqualsIgnoreCase(verb, known)) return std::string(known);
    }
    return std::string(verb);
}

}  // namespace

InternetHandle InternetOpen(std::string_view agent, AccessType access, std::string_view proxyList) {
    GlobalInit();
    auto handle = std::make_unique<Handle>();
    handle->kind = Kind::Internet;
    handle->agent = agent;
    handle->useProxy = access == AccessType::Proxy;
    if (handle->useProxy) handle->proxyList = proxyList;
    return Registry::Get().Add(std::move(handle));
}

InternetHandle InternetConnect(InternetHandle internet, std::string_view server, long long port,
                               std::string_view user, std::string_view password) {
    Use parent(internet, Kind::Internet);
    if (!parent || server.empty() || port < 0 || port > 65535) return 0;
    auto handle = std::make_unique<Handle>();
    handle->kind = Kind::Connect;
    handle->agent = parent->agent;
    handle->useProxy = parent->useProxy;
    handle->proxyList = parent->proxyList;
    handle->server = server;
    handle->port = port;
    handle->user = user;
    handle->password = password;
    return Registry::Get().Add(std::move(handle));
}

InternetHandle HttpOpenRequest(InternetHandle connect, std::string_view verb,
                               std::string_view object, std::string_view version,
                               std::uint32_t flags, bool secure) {
    Use parent(connect, Kind::Connect);
    if (!parent) return 0;
    auto handle = std::make_unique<Handle>();
    handle->kind = Kind::Request;
    handle->agent = parent->agent;
    handle->useProxy = parent->useProxy;
    handle->proxyList = parent->proxyList;
    handle->server = parent->server;
    handle->port = parent->port;
    handle->user = parent->user;
    handle->password = parent->password;
    handle->verb = CanonicalVerb(verb);
    handle->object = object;
    handle->http10 = EqualsIgnoreCase(version, "HTTP/1.0");
    handle->flags = flags;
    handle->secure = secure;
    return Registry::Get().Add(std::move(handle));
}

bool HttpAddRequestHeaders(InternetHandle request, std::string_view headers) {
    Use h(request, Kind::Request);
    if (!h || h->started) return false;
    for (auto& line : HeaderLines(headers)) h->addedHeaders.push_back(std::move(line));
    return true;
}

bool HttpSendRequest(InternetHandle request, std::string_view headers, std::string_view body) {
    Use h(request, Kind::Request);
    if (!h || h->started || h->cancelled) return false;
    const bool cookies = (h->flags & kFlagNoCookies) == 0;
    const std::string key = (h->secure ? "https://" : "http://") + h->server + ":" +
                            std::to_string(h->port) + (h->useProxy ? " via " + h->proxyList : "");
    h->transfer = TransferPool::Get().Borrow(cookies, key);
    if (!h->transfer) return false;
    h->transfer->key = key;
    curl_easy_reset(h->transfer->easy);
    if (!Configure(*h, headers, body)) return false;
    if (curl_multi_add_handle(h->transfer->multi, h->transfer->easy) != CURLM_OK) return false;
    h->started = true;
    Registry::Get().SetWakeTarget(&*h, h->transfer->multi);

    Handle& state = *h;
    if (!Drive(state, [&] { return state.FinalHeaders() || state.Unread() > 0; })) return false;
    return !(state.done && state.result != CURLE_OK && !state.FinalHeaders());
}

ReadResult InternetReadFile(InternetHandle request, char* buffer, std::size_t size) {
    Use h(request, Kind::Request);
    if (!h || !h->started || h->cancelled) return {};
    Handle& state = *h;
    if (state.Unread() == 0) {
        if (state.paused) {
            state.paused = false;
            curl_easy_pause(state.transfer->easy, CURLPAUSE_CONT);
        }
        if (!Drive(state, [&] { return state.Unread() > 0; })) return {};
    }
    const std::size_t n = std::min(size, state.Unread());
    if (n == 0) return {state.result == CURLE_OK, 0};
    state.buffer.copy(buffer, n, state.readPos);
    state.readPos += n;
    return {true, n};
}

long long HttpQueryContentLength(InternetHandle request) {
    Use h(request, Kind::Request);
    if (!h || !h->started || !h->FinalHeaders()) return -1;
    curl_off_t length = -1;
    if (curl_easy_getinfo(h->transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
        CURLE_OK) {
        return -1;
    }
    return length;
}

std::string HttpQueryRawHeaders(InternetHandle request) {
    Use h(request, Kind::Request);
    return h ? h->headers : std::string();
}

bool InternetSetCookie(std::string_view url, std::string_view name, std::string_view data) {
    GlobalInit();
    const std::string host = UrlHost(url);
    if (host.empty()) return false;
    std::string cookieName(name);
    std::string_view rest = data;
    std::string_view value = rest.substr(0, rest.find(';'));
    rest = value.size() < rest.size() ? rest.substr(value.size() + 1) : std::string_view{};
    if (cookieName.empty()) {
        std::size_t eq = value.find('=');
        if (eq != std::string_view::npos) {
            cookieName = TrimAscii(value.substr(0, eq));
            value.remove_prefix(eq + 1);
        }
    }
    std::string domain = host;
    bool includeSubdomains = false;
    std::string path = "/";
    bool secure = false;
    long long expires = 0;  // a session cookie
    bool hasMaxAge = false;
    while (!rest.empty()) {
        std::string_view attribute = rest.substr(0, rest.find(';'));
        rest =
            attribute.size() < rest.size() ? rest.substr(attribute.size() + 1) : std::string_view{};
        attribute = TrimAscii(attribute);
        std::size_t eq = attribute.find('=');
        std::string_view key = TrimAscii(attribute.substr(0, eq));
        std::string_view val =
            eq == std::string_view::npos ? std::string_view{} : TrimAscii(attribute.substr(eq + 1));
        if (EqualsIgnoreCase(key, "domain") && !val.empty()) {
            std::string wanted = text::AsciiLower(val, text::CodePage::Utf8);
            if (wanted.front() == '.') wanted.erase(0, 1);
            // A site may only set cookies for itself or a domain above it.
            const bool matches = wanted == host || (host.size() > wanted.size() &&
                                                    host.compare(host.size() - wanted.size(),
                                                                 wanted.size(), wanted) == 0 &&
                                                    host[host.size() - wanted.size() - 1] == '.');
            if (!matches) return false;
            domain = "." + wanted;
            includeSubdomains = true;
        } else if (EqualsIgnoreCase(key, "path") && !val.empty() && val.front() == '/') {
            path = val;
        } else if (EqualsIgnoreCase(key, "max-age")) {
            long long seconds = text::LeadingInteger(val, text::CodePage::Utf8);
            expires = seconds <= 0 ? 1 : static_cast<long long>(std::time(nullptr)) + seconds;
            hasMaxAge = true;
        } else if (EqualsIgnoreCase(key, "expires") && !hasMaxAge) {
            time_t when = curl_getdate(std::string(val).c_str(), nullptr);
            if (when > 0) expires = when;
        } else if (EqualsIgnoreCase(key, "secure")) {
            secure = true;
        }
    }
    std::string line = domain + "\t" + (includeSubdomains ? "TRUE" : "FALSE") + "\t" + path + "\t" +
                       (secure ? "TRUE" : "FALSE") + "\t" + std::to_string(expires) + "\t" +
                       cookieName + "\t" + std::string(value);
    if (cookieName.empty() || line.find_first_of("\r\n") != std::string::npos ||
        std::count(line.begin(), line.end(), '\t') != 6) {
        return false;
    }
    return CookieStore::Get().Add(line);
}

void InternetCancel(InternetHandle request) {
    Registry::Get().Cancel(request);
}

bool InternetCloseHandle(InternetHandle handle) {
    return Registry::Get().Close(handle);
}

std::string CookieFilePath() {
    return CookieStore::Get().Path();
}

void SetCookieFilePath(std::string path) {
    CookieStore::Get().SetPath(std::move(path));
}

void SetCaFile(std::string path) {
    CaFile& ca = TrustedCaFile();
    std::lock_guard lock(ca.mutex);
    ca.path = std::move(path);
}

std::size_t OpenHandleCount() {
    return Registry::Get().Count();
}

}  // namespace vantrel::http
