/*
 * Builds the extra header lines for one picture's request: a Referer taken from the record's page
 * when the identity asks for it, and a User-Agent when one is given.
 */
#include "download/picture_request.h"

#include <string_view>

namespace vantrel::download {

namespace {

void AddLine(std::string& headers, std::string_view name, std::string_view value) {
    // An empty value sends no line; a value with a line break is dropped whole.
    if (value.empty() || value.find_first_of("\r\n") != std::string_view::npos) return;
    headers += name;
    headers += ": ";
    headers += value;
    headers += "\r\n";
}

}  // namespace

std::string PictureRequestHeaders(const pictures::PictureRecord& record,
                                  const RequestIdentity& identity) {
    std::string headers;
    if (identity.refererFromPage) AddLine(headers, "Referer", record.page);
    AddLine(headers, "User-Agent", identity.userAgent);
    return headers;
}

}  // namespace vantrel::download
