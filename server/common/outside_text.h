#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wickspin::server {

// What a text from outside (a form field, a command argument) may hold. Every rule asks for
// well-formed UTF-8 without NUL: both database engines then store exactly the text that came.
enum class TextRule {
    any,  // any other character: passwords, an operator's notes
    line, // no control characters (C0, DEL, C1): e-mail addresses, ids, dates
    name, // a line without bidirectional controls or line separators: what other people are shown
};

enum class TextFault { none, not_utf8, nul, control, layout_control };

TextFault text_fault(std::string_view text, TextRule rule);

// "<what> is not valid UTF-8 text" and the like, for a refusal a person reads; nullopt when the text
// keeps the rule. `what` names the text ("The name", "The form field \"email\"").
std::optional<std::string> text_problem(std::string_view what, std::string_view text, TextRule rule);

} // namespace wickspin::server
