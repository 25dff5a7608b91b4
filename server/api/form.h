#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wickspin::api {

// The fields of an application/x-www-form-urlencoded body, in the order they came.
class Form {
public:
    // nullopt when the text is not a form (a bad %-escape, a field without a name).
    static std::optional<Form> parse(std::string_view body);

    // The first value of `name`, or nullopt when the field is absent.
    std::optional<std::string> get(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// Decodes %XX escapes and '+' as space; nullopt on a broken escape.
std::optional<std::string> url_decode(std::string_view text);

// The value of `name` in a query string ("a=1&b=2"), decoded.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

} // namespace wickspin::api
