#pragma once

#include <string>

#include "server/api/api_message.h"

namespace wickspin::api {

// The pages a password reset link opens in the browser. They are the backend's own: no script, no
// outside resource, never framed, and never sending the link (its secret) on as a referrer.

// The form that confirms a reset: the new password typed again, checked against the one the
// request was made with. `notice` (may be empty) says why the form is shown again.
ApiResponse reset_form_page(unsigned status, const std::string& action, const std::string& secret, const std::string& notice);
// A page with a title and one paragraph: the outcome, or why the link no longer works.
ApiResponse reset_message_page(unsigned status, const std::string& title, const std::string& text);

} // namespace wickspin::api
