/*
 * Escapes and unescapes one record field, each the inverse of the other: AppendEscapedField
 * doubles each backslash and turns tab, CR and LF into two-byte escapes, and UnescapeField
 * reverses that, rejecting any backslash sequence the writer never produces.
 */
#include "text/field_escape.h"

namespace vantrel::text {

void AppendEscapedField(std::string_view field, std::string& out) {
    for (char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
}

bool UnescapeField(std::string_view field, std::string& out) {
    // Cleared first, so a reused buffer never keeps an earlier field.
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // A backslash as the last byte has nothing to escape; the field is rejected and out holds
        // only the part decoded so far.
        if (++i == field.size()) return false;
        switch (field[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace vantrel::text
