#include "http/http_date.h"

#include <curl/curl.h>

#include <string>

namespace vantrel::http {

std::optional<std::time_t> ParseHttpDate(std::string_view date) {
    // curl reads every form HTTP allows; a bare number or a word is no date to it.
    if (date.empty()) return std::nullopt;
    const std::time_t when = curl_getdate(std::string(date).c_str(), nullptr);
    if (when == -1) return std::nullopt;
    return when;
}

}  // namespace vantrel::http
