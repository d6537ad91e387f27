#pragma once

// One cookie store for browsing and downloading: keeps the downloads' store (the internet
// layer's, which every picture request uses) equal to the browser's, in both directions.
//
// - Every cookie the browser holds, HttpOnly and session cookies included, goes into the
//   downloads' store as it is added, changed or removed. The downloads' cookie file keeps the
//   persistent ones for the next start, since the engine does not list the cookies it loads from
//   its own disk; a browser store that starts empty empties the downloads' store as well.
// - Cookies that download responses set (or change, or remove) go into the browser after the
//   response, so that a page opened afterwards sees them.
// - What one side hands to the other is remembered, so that the other side's echo of it is
//   recognised and goes no further.
//
// Everything here runs on the GUI thread, off the downloads' path: the store only tells this
// object that it changed, and this object reads it later.

#include <QNetworkCookie>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <map>
#include <memory>
#include <optional>

#include "http/cookie_jar_file.h"

class QWebEngineCookieStore;

namespace vantrel::http {
class CookieStore;
}  // namespace vantrel::http

namespace vantrel::app {

// A browser cookie as the downloads' store keeps it; nothing for one it cannot hold (no domain,
// no name, or a tab or line break in a field).
std::optional<http::JarCookie> JarCookieFromBrowser(const QNetworkCookie& cookie);
// The other way round. A cookie for its host alone carries no domain: the browser takes the
// host from the origin.
QNetworkCookie BrowserCookieFromJar(const http::JarCookie& cookie);
// The address the browser is told that the cookie comes from.
QUrl CookieOrigin(const http::JarCookie& cookie);

class CookieBridge : public QObject {
    Q_OBJECT

  public:
    // browserStoreIsNew: the browser's store has nothing on disk yet.
    CookieBridge(QWebEngineCookieStore* browser, http::CookieStore& downloads,
                 bool browserStoreIsNew, QObject* parent = nullptr);
    ~CookieBridge() override;
    CookieBridge(const CookieBridge&) = delete;
    CookieBridge& operator=(const CookieBridge&) = delete;

    // How long the cookie file waits for more changes before it is written.
    static constexpr int kSaveDelayMs = 1000;

  signals:
    // The downloads' store changed and the browser has been told (tests wait for it).
    void DownloadCookiesTaken();

  private:
    void OnBrowserCookieAdded(const QNetworkCookie& cookie);
    void OnBrowserCookieRemoved(const QNetworkCookie& cookie);
    void TakeDownloadCookies();
    void SaveSoon();

    QWebEngineCookieStore* browser_;
    http::CookieStore& downloads_;
    // The cookies both stores hold, as far as this object made them so.
    std::map<http::JarCookieKey, http::JarCookie> shared_;
    // The downloads' store as last read: what changed since is what downloads did.
    std::map<http::JarCookieKey, http::JarCookie> lastDownloads_;
    // Set while a read of the downloads' store is queued, so that a burst of responses costs one.
    std::shared_ptr<std::atomic<bool>> readQueued_;
    QTimer saveTimer_;
};

}  // namespace vantrel::app
