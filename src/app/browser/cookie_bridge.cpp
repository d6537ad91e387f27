#include "app/browser/cookie_bridge.h"

#include <QDateTime>
#include <QWebEngineCookieStore>
#include <algorithm>
#include <string>

#include "http/cookie_store.h"
#include "text/text.h"

namespace vantrel::app {

namespace {

// A tab or a line break would end a field or a line of the store's lines.
bool FitsALine(const QByteArray& bytes) {
    return std::none_of(bytes.begin(), bytes.end(),
                        [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
}

std::map<http::JarCookieKey, http::JarCookie> ByKey(std::vector<http::JarCookie> cookies) {
    std::map<http::JarCookieKey, http::JarCookie> map;
    for (http::JarCookie& cookie : cookies) {
        http::JarCookieKey key = http::KeyOf(cookie);
        map.insert_or_assign(std::move(key), std::move(cookie));
    }
    return map;
}

}  // namespace

std::optional<http::JarCookie> JarCookieFromBrowser(const QNetworkCookie& cookie) {
    const QByteArray domain = cookie.domain().toUtf8();
    const QByteArray path = cookie.path().toUtf8();
    if (cookie.name().isEmpty() || !FitsALine(cookie.name()) || !FitsALine(cookie.value()) ||
        !FitsALine(domain) || !FitsALine(path)) {
        return std::nullopt;
    }
    http::JarCookie jar;
    // The browser writes a domain cookie's domain with a leading dot, a host's own without.
    std::string_view host(domain.constData(), static_cast<std::size_t>(domain.size()));
    if (!host.empty() && host.front() == '.') {
        jar.includeSubdomains = true;
        host.remove_prefix(1);
    }
    if (host.empty()) return std::nullopt;
    jar.domain = text::AsciiLower(host, text::CodePage::Utf8);
    jar.path = path.isEmpty() ? std::string("/") : path.toStdString();
    jar.secure = cookie.isSecure();
    jar.httpOnly = cookie.isHttpOnly();
    if (!cookie.isSessionCookie()) {
        // 0 means a session cookie in the store: a cookie that ran out at the epoch is expired.
        jar.expires = std::max<long long>(1, cookie.expirationDate().toSecsSinceEpoch());
    }
    jar.name = cookie.name().toStdString();
    jar.value = cookie.value().toStdString();
    return jar;
}

QNetworkCookie BrowserCookieFromJar(const http::JarCookie& jar) {
    QNetworkCookie cookie(QByteArray::fromStdString(jar.name),
                          QByteArray::fromStdString(jar.value));
    if (jar.includeSubdomains) cookie.setDomain(QString::fromStdString("." + jar.domain));
    cookie.setPath(QString::fromStdString(jar.path));
    cookie.setSecure(jar.secure);
    cookie.setHttpOnly(jar.httpOnly);
    if (jar.expires != 0) {
        cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(jar.expires, Qt::UTC));
    }
    return cookie;
}

QUrl CookieOrigin(const http::JarCookie& jar) {
    // A secure cookie is only taken from a secure origin.
    QUrl origin;
    origin.setScheme(jar.secure ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(QString::fromStdString(jar.domain));
    origin.setPath(QStringLiteral("/"));
    return origin;
}

CookieBridge::CookieBridge(QWebEngineCookieStore* browser, http::CookieStore& downloads,
                           bool browserStoreIsNew, QObject* parent)
    : QObject(parent),
      browser_(browser),
      downloads_(downloads),
      readQueued_(std::make_shared<std::atomic<bool>>(false)) {
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(kSaveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, [this] {
        // Also notes what the store took of the browser's cookies, so that a later response
        // that removes one of them is seen as a removal.
        TakeDownloadCookies();
        downloads_.Save();
    });

    // A browser store that starts empty (a first start, or its folder was deleted to log out
    // of every site) leaves nothing for the downloads either.
    if (browserStoreIsNew) downloads_.Clear();
    connect(browser_, &QWebEngineCookieStore::cookieAdded, this,
            &CookieBridge::OnBrowserCookieAdded);
    connect(browser_, &QWebEngineCookieStore::cookieRemoved, this,
            &CookieBridge::OnBrowserCookieRemoved);
    // The engine does not hand out the cookies it loads from its disk (this call only makes it
    // load them): the downloads' cookie file, which has mirrored them ever since, carries the
    // persistent ones over, and what it holds is what both stores hold.
    browser_->loadAllCookies();
    lastDownloads_ = ByKey(downloads_.Cookies());
    shared_ = lastDownloads_;

    // Called on a download's thread with the store locked: it only queues one read. The file
    // is written from here too, so that no download waits for the disk.
    std::shared_ptr<std::atomic<bool>> queued = readQueued_;
    downloads_.SetChangeListener(
        [this, queued] {
            if (queued->exchange(true)) return;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    readQueued_->store(false);
                    TakeDownloadCookies();
                    SaveSoon();
                },
                Qt::QueuedConnection);
        },
        /*listenerSaves=*/true);
}

CookieBridge::~CookieBridge() {
    // No listener call is under way once this returns: they run with the store locked.
    downloads_.SetChangeListener(nullptr);
    disconnect(browser_, nullptr, this, nullptr);
    downloads_.Save();
}

void CookieBridge::OnBrowserCookieAdded(const QNetworkCookie& cookie) {
    std::optional<http::JarCookie> jar = JarCookieFromBrowser(cookie);
    if (!jar) return;
    http::JarCookieKey key = http::KeyOf(*jar);
    const auto known = shared_.find(key);
    // The browser's echo of a cookie that came from the downloads.
    if (known != shared_.end() && known->second == *jar) return;
    downloads_.Put(*jar);
    shared_.insert_or_assign(std::move(key), std::move(*jar));
    SaveSoon();
}

void CookieBridge::OnBrowserCookieRemoved(const QNetworkCookie& cookie) {
    const std::optional<http::JarCookie> jar = JarCookieFromBrowser(cookie);
    if (!jar) return;
    const auto known = shared_.find(http::KeyOf(*jar));
    // A cookie the downloads replaced goes out of the browser as the new one comes in; the
    // downloads keep their new one.
    if (known == shared_.end() || !(known->second == *jar)) return;
    shared_.erase(known);
    downloads_.Remove(*jar);
    SaveSoon();
}

void CookieBridge::TakeDownloadCookies() {
    std::map<http::JarCookieKey, http::JarCookie> now = ByKey(downloads_.Cookies());
    for (const auto& [key, cookie] : now) {
        const auto before = lastDownloads_.find(key);
        if (before != lastDownloads_.end() && before->second == cookie) continue;
        const auto known = shared_.find(key);
        if (known != shared_.end() && known->second == cookie) continue;  // the browser's own
        shared_.insert_or_assign(key, cookie);
        browser_->setCookie(BrowserCookieFromJar(cookie), CookieOrigin(cookie));
    }
    // Only a cookie that the store was seen to hold counts as removed by a download: one the
    // store never took from the browser has not been removed by anybody.
    for (const auto& [key, cookie] : lastDownloads_) {
        if (now.count(key) != 0) continue;
        const auto known = shared_.find(key);
        if (known == shared_.end()) continue;
        browser_->deleteCookie(BrowserCookieFromJar(known->second), CookieOrigin(known->second));
        shared_.erase(known);
    }
    lastDownloads_ = std::move(now);
    emit DownloadCookiesTaken();
}

void CookieBridge::SaveSoon() {
    saveTimer_.start();
}

}  // namespace vantrel::app
