/*
 * Runs curl_global_init exactly once, and call_once makes concurrent first callers wait for it.
 */
#include "http/curl_init.h"

#include <curl/curl.h>

#include <mutex>

namespace vantrel::http {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace vantrel::http
