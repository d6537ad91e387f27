/*
 * Owns the program's named QWebEngineProfile and, when asked to, the CookieBridge that ties its
 * cookie store to the shared download store. Live sessions form a stack through previous_, with
 * current at the top, which is what Current returns.
 */
#include "app/browser/browser_session.h"

#include <QWebEngineProfile>
#include <filesystem>
#include <system_error>

#include "app/browser/cookie_bridge.h"
#include "http/cookie_store.h"

namespace vantrel::app {

namespace {

BrowserSession* current = nullptr;

}  // namespace

BrowserSession::BrowserSession(const BrowserFolders& folders, bool shareCookies)
    : previous_(current) {
    // Looked at before the engine makes it.
    std::error_code ec;
    const bool newCookieStore =
        !std::filesystem::exists(std::filesystem::path(folders.storage) / "Cookies", ec);
    // A named profile keeps its data on disk, in the storage path set next.
    profile_ = new QWebEngineProfile(QString::fromUtf8(kProfileName));
    profile_->setPersistentStoragePath(QString::fromStdString(folders.storage));
    profile_->setCachePath(QString::fromStdString(folders.cache));
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    userAgent_ = profile_->httpUserAgent().toStdString();
    if (shareCookies) {
        bridge_ = std::make_unique<CookieBridge>(profile_->cookieStore(), http::CookieStore::Get(),
                                                 newCookieStore);
    }
    current = this;
}

BrowserSession::~BrowserSession() {
    // current moves back only if this session is at the top of the stack.
    if (current == this) current = previous_;
    // The bridge goes first because it uses the profile's cookie store until its own destructor
    // finishes.
    bridge_.reset();
    delete profile_;
}

BrowserSession* BrowserSession::Current() {
    return current;
}

}  // namespace vantrel::app
