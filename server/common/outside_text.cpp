/*
 * Checks outside text against a rule and words the refusal. text_fault walks the text character by
 * character and returns a single fault, which text_problem turns into a sentence about the named
 * subject.
 */
#include "server/common/outside_text.h"

#include "server/common/utf8.h"

namespace wickspin::server {

TextFault text_fault(std::string_view text, TextRule rule) {
    // Every character is read, so a text that breaks two rules always gets the same answer.
    TextFault found = TextFault::none;
    // The step is the character's length in bytes, so the position always lands on the start of
    // the next one.
    for (std::size_t at = 0; at < text.size();) {
        const auto character = utf8_char_at(text, at);
        if (!character) return TextFault::not_utf8;
        at += character->length;
        if (character->code == 0) return TextFault::nul;
        // The first control fault is kept while the scan goes on, because a later NUL or malformed
        // byte outranks it: a tab followed by a NUL is reported as nul.
        if (found != TextFault::none || rule == TextRule::any) continue;
        if (is_control(character->code)) {
            found = TextFault::control;
        } else if (rule == TextRule::name && is_layout_control(character->code)) {
            found = TextFault::layout_control;
        }
    }
    return found;
}

std::optional<std::string> text_problem(std::string_view what, std::string_view text, TextRule rule) {
    const std::string subject(what);
    switch (text_fault(text, rule)) {
    case TextFault::none:
        return std::nullopt;
    case TextFault::not_utf8:
        return subject + " is not valid UTF-8 text";
    case TextFault::nul:
        return subject + " must not hold a NUL character";
    case TextFault::control:
        return subject + " must not hold control characters (line breaks, tabs, escapes)";
    case TextFault::layout_control:
        return subject + " must not hold invisible direction or line-separator characters";
    }
    return subject + " is not valid text";
}

} // namespace wickspin::server
