/*
 * Copies a label value byte by byte, putting a backslash before what would end or distort it.
 */
#include "server/common/prometheus_text.h"

namespace wickspin::server {

std::string prometheus_label_value(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        // A raw line break would end the sample's line, so it becomes a backslash and an n.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

} // namespace wickspin::server
