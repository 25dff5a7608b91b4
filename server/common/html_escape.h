#pragma once

#include <string>
#include <string_view>

namespace wickspin::server {

// `text` as HTML text or a quoted attribute value: & < > " ' written as character references, so it
// can add no markup. Every other byte as it is.
std::string html_escape(std::string_view text);

} // namespace wickspin::server
