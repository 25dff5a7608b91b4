#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wickspin::net {

using QueryFields = std::vector<std::pair<std::string, std::string>>;

// "name=value&..." with every part %-encoded, in the given order.
std::string EncodeQuery(const QueryFields& fields);
// The fields of a query or form body in their order, decoded ('+' is a space).
QueryFields ParseQueryFields(std::string_view query);
// The same by name; the first of a repeated name wins.
std::map<std::string, std::string> ParseQuery(std::string_view query);
// `url` followed by "?" (or "&" when it has a query) and the encoded fields.
std::string WithQuery(const std::string& url, const QueryFields& fields);
// An address a login may travel to: https, or http on this machine's loopback interface only.
bool IsSafeForTokens(const std::string& url);

} // namespace wickspin::net
