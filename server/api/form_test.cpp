/*
 * Checks form parsing and query lookup on repeated, empty, valueless and missing fields, and on
 * broken escapes in names as well as values.
 */
#include <gtest/gtest.h>

#include "server/api/form.h"

namespace wickspin::api {
namespace {

TEST(Form, decodes_fields_in_order_with_escapes_and_plus_as_space) {
    // The escaped "=&" at the end of the password must not split it, and "flag" without '=' counts
    // as a fifth field with an empty value.
    const auto form = Form::parse("email=a%40b.c&password=p+w%3D%26&empty=&flag&email=second");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->get("email"), "a@b.c"); // the first of a repeated field
    EXPECT_EQ(form->get("password"), "p w=&");
    EXPECT_EQ(form->get("empty"), "");
    EXPECT_EQ(form->get("flag"), "");
    EXPECT_EQ(form->get("missing"), std::nullopt);
    ASSERT_EQ(form->fields().size(), 5u);
    EXPECT_EQ(form->fields()[1].first, "password");
}

TEST(Form, text_that_is_not_a_form_is_refused) {
    // The escapes fail in turn for no digit, one digit and wrong digits; the last body fails in
    // its name.
    for (const char* body : {"a=%", "a=%4", "a=%zz", "=value", "%g0=1"}) {
        EXPECT_FALSE(Form::parse(body)) << body;
    }
    EXPECT_TRUE(Form::parse("")); // an empty form, refused later for its missing fields
}

TEST(Form, query_value_reads_one_decoded_parameter) {
    EXPECT_EQ(query_value("a=1&secret=x%2Dy&b=2", "secret"), "x-y");
    EXPECT_EQ(query_value("a=1", "secret"), std::nullopt);
}

} // namespace
} // namespace wickspin::api
