// Saves the cookie file over and over, for bench/cookie_kill_loop.sh, which kills it at a random
// moment and looks at what the kill left of the file. Two ways of saving:
//   libcurl   libcurl's own cookie jar ("FLUSH"), as the program saved its cookies before
//   vantrel   the cookie store of the internet layer (cookie list, temporary file, sync, rename)
// Each save changes one cookie, so that every save has something to write. Prints "saving" once
// the file has been loaded and the first save is done. With "once" it ends after that save, as a
// program that starts, saves and ends.
//   vantrel_cookie_saver libcurl|vantrel <cookie-file> [once]

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "http/internet.h"

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

std::string CounterLine(unsigned long n) {
    return "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tcounter\t" + std::to_string(n);
}

// As the cookie store was set up before: a share, and a store handle that loads the file and
// lets libcurl write it back ("FLUSH" reads the file again, then writes it).
void SaveWithLibcurl(const char* path, bool once) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    CURL* store = curl_easy_init();
    curl_easy_setopt(store, CURLOPT_SHARE, share);
    curl_easy_setopt(store, CURLOPT_COOKIEFILE, path);
    curl_easy_setopt(store, CURLOPT_COOKIEJAR, path);
    curl_easy_setopt(store, CURLOPT_COOKIESESSION, 1L);
    curl_easy_setopt(store, CURLOPT_COOKIELIST, "RELOAD");
    for (unsigned long n = 0;; ++n) {
        curl_easy_setopt(store, CURLOPT_COOKIELIST, CounterLine(n).c_str());
        curl_easy_setopt(store, CURLOPT_COOKIELIST, "FLUSH");
        if (n == 0) Say("saving");
        if (once) return;
    }
}

void SaveWithVantrel(const char* path, bool once) {
    vantrel::http::SetCookieFilePath(path);
    for (unsigned long n = 0;; ++n) {
        vantrel::http::InternetSetCookie("http://127.0.0.1/", "counter",
                                         std::to_string(n) + "; path=/; max-age=86400");
        if (n == 0) Say("saving");
        if (once) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool once = argc == 4 && std::strcmp(argv[3], "once") == 0;
    if (argc != 3 && !once) {
        std::fprintf(stderr, "usage: vantrel_cookie_saver libcurl|vantrel <cookie-file> [once]\n");
        return 2;
    }
    if (std::strcmp(argv[1], "libcurl") == 0) {
        SaveWithLibcurl(argv[2], once);
    } else if (std::strcmp(argv[1], "vantrel") == 0) {
        SaveWithVantrel(argv[2], once);
    } else {
        return 2;
    }
    return 0;
}
