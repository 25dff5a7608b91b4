// The text rules at the boundary and the escapes of printed text, case by case.
#include <gtest/gtest.h>

#include "server/common/outside_text.h"
#include "server/common/terminal_text.h"
#include "server/common/utf8.h"

namespace wickspin::server {
namespace {

using std::string_literals::operator""s;

// One text and the fault each of the three rules should report for it. The text is a std::string,
// not a C string, so that a case can carry a NUL byte.
struct RuleCase {
    const char* label;
    std::string text;
    // The rules grow stricter from any to line to name: in the table, what `any` refuses the
    // others refuse with the same fault, `control` starts at line, and `layout_control` appears
    // for name alone.
    TextFault any;
    TextFault line;
    TextFault name;
};

// Rows with a NUL need the s suffix, since a plain literal would end at its first NUL when it
// becomes a string. The row with \x1b before \xff expects not_utf8: broken encoding outranks a
// control that stands earlier. In the last row the literal is split because \xa0b would be read as
// one hex escape.
const RuleCase rule_cases[] = {
    {"plain", "Ravi Kumar", TextFault::none, TextFault::none, TextFault::none},
    {"accents and scripts", "Zo\xc3\xab \xe0\xa4\xb0\xe0\xa4\xb5\xe0\xa4\xbf \xf0\x9f\x8f\x8f", TextFault::none, TextFault::none,
     TextFault::none},
    {"empty", "", TextFault::none, TextFault::none, TextFault::none},
    {"NUL", "victim@x.io\0tail"s, TextFault::nul, TextFault::nul, TextFault::nul},
    {"NUL at the end", "a\0"s, TextFault::nul, TextFault::nul, TextFault::nul},
    {"lone continuation byte", "a\x80", TextFault::not_utf8, TextFault::not_utf8, TextFault::not_utf8},
    {"cut sequence", "a\xe2\x82", TextFault::not_utf8, TextFault::not_utf8, TextFault::not_utf8},
    {"overlong slash", "\xc0\xaf", TextFault::not_utf8, TextFault::not_utf8, TextFault::not_utf8},
    {"overlong three bytes", "\xe0\x80\xaf", TextFault::not_utf8, TextFault::not_utf8, TextFault::not_utf8},
    {"overlong NUL", "\xc0\x80", TextFault::not_utf8, TextFault::not_utf8, TextFault::not_utf8},
    {"surrogate", "\xed\xa0\x80", TextFault::not_utf8, TextFault::not_utf8, TextFault::not_utf8},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", TextFault::not_utf8, TextFault::not_utf8, TextFault::not_utf8},
    {"F5 lead", "\xf5\x80\x80\x80", TextFault::not_utf8, TextFault::not_utf8, TextFault::not_utf8},
    {"Latin-1 byte", "caf\xe9", TextFault::not_utf8, TextFault::not_utf8, TextFault::not_utf8},
    {"a control before bad bytes", "\x1b\xff", TextFault::not_utf8, TextFault::not_utf8, TextFault::not_utf8},
    {"CR LF", "Eve\r\nsignin event=ok", TextFault::none, TextFault::control, TextFault::control},
    {"tab", "a\tb", TextFault::none, TextFault::control, TextFault::control},
    {"ESC", "\x1b[2J", TextFault::none, TextFault::control, TextFault::control},
    {"DEL", "a\x7f", TextFault::none, TextFault::control, TextFault::control},
    {"C1 CSI", "a\xc2\x9b", TextFault::none, TextFault::control, TextFault::control},
    {"right-to-left override", "abc\xe2\x80\xaetxt.exe", TextFault::none, TextFault::none, TextFault::layout_control},
    {"first strong isolate", "\xe2\x81\xa8x", TextFault::none, TextFault::none, TextFault::layout_control},
    {"right-to-left mark", "x\xe2\x80\x8f", TextFault::none, TextFault::none, TextFault::layout_control},
    {"line separator", "x\xe2\x80\xa8y", TextFault::none, TextFault::none, TextFault::layout_control},
    {"U+00A0 is no control",
     "a\xc2\xa0"
     "b",
     TextFault::none, TextFault::none, TextFault::none},
};

// EXPECT lets the loop go on after a wrong row, and the label tells which row it was.
TEST(TextRules, each_rule_finds_what_it_forbids) {
    for (const auto& c : rule_cases) {
        EXPECT_EQ(text_fault(c.text, TextRule::any), c.any) << c.label;
        EXPECT_EQ(text_fault(c.text, TextRule::line), c.line) << c.label;
        EXPECT_EQ(text_fault(c.text, TextRule::name), c.name) << c.label;
    }
}

TEST(TextRules, a_problem_names_the_text_and_the_fault) {
    // A text that keeps the rule gives no message; otherwise the message opens with the caller's
    // own words for the field.
    EXPECT_EQ(text_problem("The name", "Ann", TextRule::name), std::nullopt);
    EXPECT_EQ(text_problem("The name", "A\nB", TextRule::name),
              "The name must not hold control characters (line breaks, tabs, escapes)");
    EXPECT_EQ(text_problem("The e-mail address", "a\xff", TextRule::line), "The e-mail address is not valid UTF-8 text");
}

TEST(Utf8Prefix, never_cuts_a_character) {
    // Eight bytes: a and b at 0 and 1, é at 2 and 3, the emoji at 4 to 7.
    const std::string text = "ab\xc3\xa9\xf0\x9f\x8f\x8f"; // a b é 🏏
    EXPECT_EQ(utf8_prefix(text, 100), text);
    // Byte 3 is the second byte of é, so a limit of 3 goes back to 2.
    EXPECT_EQ(utf8_prefix(text, 3), "ab");
    EXPECT_EQ(utf8_prefix(text, 4), "ab\xc3\xa9");
    // A limit of 4 already ends between two characters; 5, 6 and 7 fall inside the emoji and go
    // back to 4.
    for (std::size_t max = 4; max < 8; ++max) EXPECT_EQ(utf8_prefix(text, max), "ab\xc3\xa9") << max;
    EXPECT_EQ(utf8_prefix(text, 0), "");
}

TEST(TerminalText, escapes_what_could_steer_a_terminal_or_forge_a_line) {
    // Raw text, then its printed form. In the row with \xff\xc3 neither byte begins a whole
    // character, the second because its sequence is cut, so each is escaped by itself.
    const std::pair<std::string, std::string> cases[] = {
        {"Ann \xc3\xa9", "Ann \xc3\xa9"},
        {"Eve\r\n2024 signin event=ok", "Eve\\x0d\\x0a2024 signin event=ok"},
        {"\x1b[31mred\tcol", "\\x1b[31mred\\x09col"},
        {"a\\b", "a\\\\b"},
        {"csi\xc2\x9b", "csi\\u009b"},
        {"abc\xe2\x80\xaetxt", "abc\\u202etxt"},
        {"bad\xff\xc3", "bad\\xff\\xc3"},
        {"nul\0end"s, "nul\\x00end"},
    };
    for (const auto& [raw, printed] : cases) EXPECT_EQ(terminal_safe(raw), printed) << printed;
}

TEST(TerminalText, a_log_value_cannot_forge_another_key) {
    EXPECT_EQ(log_value("Lobby7"), "Lobby7");
    EXPECT_EQ(log_value("a user=1"), "\"a user=1\"");
    // The line break has become \x0a before the quotes get their backslashes, so the two escapes
    // do not disturb each other.
    EXPECT_EQ(log_value("say \"hi\"\n"), "\"say \\\"hi\\\"\\x0a\"");
    // An empty value is still written, as a pair of quotes.
    EXPECT_EQ(log_value(""), "\"\"");
}

} // namespace
} // namespace wickspin::server
