#pragma once

// Setting up a request's transfer before it is sent: address, connection options, proxy,
// credentials, cookies, header lines and method.

#include <string>
#include <string_view>
#include <vector>

#include "http/handle_table.h"

namespace vantrel::http {

// The lines of a header text; a missing final "\r\n" still ends a line, and empty lines are
// dropped.
std::vector<std::string> HeaderLines(std::string_view headers);

// Sets the request's borrowed transfer up to send it with these header lines and this body.
// False when the header list could not be built.
bool ConfigureTransfer(HandleState& h, std::string_view sendHeaders, std::string_view body);

}  // namespace vantrel::http
