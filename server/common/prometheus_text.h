#pragma once

#include <string>

namespace wickspin::server {

// A label value as Prometheus text reads it: backslash, quote and line break escaped.
std::string prometheus_label_value(const std::string& text);

} // namespace wickspin::server
