#pragma once

// The cookie store of the internet layer: one share for every transfer that takes part in
// cookies, loaded from the cookie file and written back to it.

#include <curl/curl.h>

#include <mutex>
#include <string>

namespace vantrel::http {

class CookieStore {
  public:
    static CookieStore& Get();

    // The share that a transfer attaches to, loading the file on first use.
    CURLSH* share();

    std::string Path();
    // Drops the cookies held in memory and loads those of the new file.
    void SetPath(std::string path);

    // Adds one line of the cookie file format and writes the file.
    bool Add(const std::string& cookieFileLine);
    // Writes the share to the file (after a response set cookies).
    void Flush();

  private:
    CookieStore();

    void OpenLocked();
    void FlushLocked();

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data data, void* self);

    std::mutex mutex_;
    std::mutex locks_[CURL_LOCK_DATA_LAST];
    CURLSH* share_ = nullptr;
    CURL* store_ = nullptr;
    std::string path_;
};

}  // namespace vantrel::http
