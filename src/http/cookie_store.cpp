#include "http/cookie_store.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "http/cookie_jar_file.h"
#include "http/curl_init.h"
#include "text/atomic_file.h"
#include "text/config_folder.h"

namespace vantrel::http {

namespace {

// Beside the settings file, in the program's configuration folder.
std::string DefaultCookieFilePath() {
    return text::ProgramConfigFolder() + "/cookies.txt";
}

}  // namespace

CookieStore& CookieStore::Get() {
    static CookieStore* store = new CookieStore;  // never destroyed: threads may outlive main
    return *store;
}

CookieStore::CookieStore() {
    InitCurlOnce();
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CURLSH* CookieStore::share() {
    std::lock_guard lock(mutex_);
    OpenLocked();
    return share_;
}

std::string CookieStore::Path() {
    std::lock_guard lock(mutex_);
    if (path_.empty()) path_ = DefaultCookieFilePath();
    return path_;
}

void CookieStore::SetPath(std::string path) {
    std::lock_guard lock(mutex_);
    if (store_ != nullptr) {
        curl_easy_setopt(store_, CURLOPT_COOKIELIST, "ALL");
        curl_easy_cleanup(store_);
        store_ = nullptr;
    }
    path_ = std::move(path);
    saved_.clear();
    OpenLocked();
}

bool CookieStore::Add(const std::string& cookieFileLine) {
    std::lock_guard lock(mutex_);
    OpenLocked();
    if (curl_easy_setopt(store_, CURLOPT_COOKIELIST, cookieFileLine.c_str()) != CURLE_OK) {
        return false;
    }
    ChangedLocked();
    return true;
}

void CookieStore::Flush() {
    std::lock_guard lock(mutex_);
    OpenLocked();
    ChangedLocked();
}

void CookieStore::SetChangeListener(std::function<void()> listener, bool listenerSaves) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
    listenerSaves_ = listener_ && listenerSaves;
}

bool CookieStore::Put(const JarCookie& cookie) {
    std::lock_guard lock(mutex_);
    OpenLocked();
    return curl_easy_setopt(store_, CURLOPT_COOKIELIST, JarLine(cookie).c_str()) == CURLE_OK;
}

void CookieStore::Remove(const JarCookie& cookie) {
    // libcurl has no call that removes one cookie: an expired one with the same key replaces it,
    // is never sent, and goes at the store's next clean-up.
    JarCookie expired = cookie;
    expired.expires = 1;
    expired.value.clear();
    std::lock_guard lock(mutex_);
    OpenLocked();
    curl_easy_setopt(store_, CURLOPT_COOKIELIST, JarLine(expired).c_str());
}

void CookieStore::Clear() {
    std::lock_guard lock(mutex_);
    OpenLocked();
    curl_easy_setopt(store_, CURLOPT_COOKIELIST, "ALL");
}

std::vector<JarCookie> CookieStore::Cookies() {
    const long long now = static_cast<long long>(std::time(nullptr));
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        OpenLocked();
        lines = LinesLocked();
    }
    std::vector<JarCookie> cookies;
    cookies.reserve(lines.size());
    for (const std::string& line : lines) {
        std::optional<JarCookie> cookie = ParseJarLine(line);
        if (cookie && !IsExpired(*cookie, now)) cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

void CookieStore::Save() {
    std::lock_guard lock(mutex_);
    OpenLocked();
    SaveLocked();
}

// The store handle loads the file into the share; the file is written by SaveLocked alone.
void CookieStore::OpenLocked() {
    if (store_ != nullptr) return;
    if (path_.empty()) path_ = DefaultCookieFilePath();
    // A program killed while it wrote the file leaves its temporary copy, which holds cookies.
    text::RemoveStaleTemporaryFiles(std::filesystem::path(path_).parent_path().string());
    store_ = curl_easy_init();
    curl_easy_setopt(store_, CURLOPT_SHARE, share_);
    curl_easy_setopt(store_, CURLOPT_COOKIEFILE, path_.c_str());
    // Session cookies of an earlier run end with that run, as they do in a browser.
    curl_easy_setopt(store_, CURLOPT_COOKIESESSION, 1L);
    curl_easy_setopt(store_, CURLOPT_COOKIELIST, "RELOAD");
}

std::vector<std::string> CookieStore::LinesLocked() {
    curl_slist* list = nullptr;
    curl_easy_getinfo(store_, CURLINFO_COOKIELIST, &list);
    std::vector<std::string> lines;
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
        lines.emplace_back(item->data);
    }
    curl_slist_free_all(list);
    return lines;
}

void CookieStore::SaveLocked() {
    const std::string text =
        CookieFileText(LinesLocked(), static_cast<long long>(std::time(nullptr)));
    if (text == saved_) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    // Cookies are credentials: the file is for its owner's eyes only, from its first byte on.
    if (text::WriteFileAtomically(path_, text, 0600) == text::WriteStatus::Written) saved_ = text;
}

void CookieStore::ChangedLocked() {
    if (!listenerSaves_) SaveLocked();
    if (listener_) listener_();
}

void CookieStore::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieStore*>(self)->locks_[data].lock();
}

void CookieStore::Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieStore*>(self)->locks_[data].unlock();
}

}  // namespace vantrel::http
