#pragma once

// The cookie store of the internet layer: one share for every transfer that takes part in
// cookies, loaded from the cookie file and written back to it.
//
// The file is written here, never by libcurl's own cookie jar, which empties the file before it
// writes the new one: a program killed meanwhile lost every cookie. The cookies go to a
// temporary file, owner-only from its first byte, which is synced and renamed over the old file.

#include <curl/curl.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "http/cookie_jar_file.h"

namespace vantrel::http {

class CookieStore {
  public:
    static CookieStore& Get();

    // The share that a transfer attaches to, loading the file on first use.
    CURLSH* share();

    std::string Path();
    // Drops the cookies held in memory and loads those of the new file.
    void SetPath(std::string path);

    // Adds one line of the cookie file format; the file is written and the listener hears of it.
    bool Add(const std::string& cookieFileLine);
    // After a response set cookies: the file is written and the listener hears of it.
    void Flush();

    // Called after a response or Add changed the cookies, on the thread that changed them, with
    // the store's lock held: it must return quickly and must not call back into the store.
    // Empty: nobody listens. With `listenerSaves`, the listener also takes on writing the file
    // (by Save, later and on another thread), so that a download does not wait for the disk.
    void SetChangeListener(std::function<void()> listener, bool listenerSaves = false);

    // For keeping the store equal to another one (the browser's). Neither writes the file nor
    // tells the listener; Save writes the file when the caller is done.
    bool Put(const JarCookie& cookie);
    // Removes the cookie with the same key.
    void Remove(const JarCookie& cookie);
    // Removes every cookie.
    void Clear();
    // Every cookie held now that has not expired, in the store's order.
    std::vector<JarCookie> Cookies();
    // Writes the file; nothing is written when it would not change.
    void Save();

  private:
    CookieStore();

    void OpenLocked();
    std::vector<std::string> LinesLocked();
    void SaveLocked();
    void ChangedLocked();

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data data, void* self);

    std::mutex mutex_;
    std::mutex locks_[CURL_LOCK_DATA_LAST];
    CURLSH* share_ = nullptr;
    CURL* store_ = nullptr;
    std::string path_;
    std::string saved_;  // the file's text as last written to path_
    std::function<void()> listener_;
    bool listenerSaves_ = false;
};

}  // namespace vantrel::http
