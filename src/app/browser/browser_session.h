#pragma once

// The built-in browser's session: one named, persistent profile that every web view of the
// program uses (the tabs, the copies of the template, the content-page browser), so that
// persistent cookies and a login outlast a restart, and the bridge that shares its cookies with
// the downloads.
//
// Every program that shows the window makes one, after its QApplication and before its first
// window, and destroys it after the last window is gone: a profile must outlive the pages that
// use it. The latest session alive is the one a window takes when it is given none.

#include <QString>
#include <memory>
#include <string>

#include "app/core/browser_folders.h"

class QWebEngineProfile;

namespace vantrel::app {

class CookieBridge;

class BrowserSession {
  public:
    // The name the profile goes by.
    static constexpr const char* kProfileName = "vantrel";

    // shareCookies: bridge the browser's cookies into the downloads' store (the program does;
    // a test that wants the two stores apart does not).
    explicit BrowserSession(const BrowserFolders& folders = DefaultBrowserFolders(),
                            bool shareCookies = true);
    ~BrowserSession();
    BrowserSession(const BrowserSession&) = delete;
    BrowserSession& operator=(const BrowserSession&) = delete;

    // The session made last of those alive, or null.
    static BrowserSession* Current();

    QWebEngineProfile* Profile() const { return profile_; }
    // The engine's user agent, as its pages send it.
    const std::string& UserAgent() const { return userAgent_; }
    // Null when the cookies are not shared.
    CookieBridge* Cookies() const { return bridge_.get(); }

  private:
    QWebEngineProfile* profile_ = nullptr;
    std::unique_ptr<CookieBridge> bridge_;
    std::string userAgent_;
    BrowserSession* previous_ = nullptr;
};

}  // namespace vantrel::app
