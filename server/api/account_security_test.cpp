// Accounts only their owners can use, over real HTTP from several loopback addresses on SQLite and
// PostgreSQL: the reset that needs the mail's holder, logout and remembered devices, the limits
// per address, and the hashing queue that keeps sign-ins going.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/server/backend_fixture.h"

namespace wickspin::api::testing {
namespace {

using AccountSecurity = BackendOnEngine;

// Served by two handlers, first the request that stores and mails the link, then the page behind
// the link, so the paths here must match the ones the mail and the game use.
constexpr const char* reset_path = "/api/reset_password_api.php";
constexpr const char* confirm_path = "/api/confirm_password_reset";
constexpr const char* owner_address = "127.0.0.3";
constexpr const char* stranger_address = "127.0.0.66";

// The account, session and device a sign-in hands out.
struct Device {
    // Text, since the server sends account ids as strings; a test that asks the store turns it
    // back with std::stoll.
    std::string user_id;
    std::string session;
    std::string device;
};

// Fits the answers of password and device sign-ins only. The social sign-up spells its status with
// a capital and hands out no device token.
Device device_of(const HttpAnswer& answer) {
    const auto json = answer.json();
    // Checked before "data" is read, because a refused sign-in carries no tokens; throwing ends
    // the test there with the server's answer in its message.
    if (json["status"] != "1") throw std::runtime_error("not signed in: " + answer.body);
    // Filled by position, so this order must stay that of the members of Device.
    return {json["data"]["tbl_users_id"], json["data"]["session_token"], json["data"]["device_token"]};
}

// Tells whether a token still opens a session by asking the server, not the store: 200 for a live
// one, 401 for one that was ended, pushed out or expired.
unsigned session_status(unsigned short port, const std::string& token) {
    HttpCall call;
    call.method = "GET";
    call.target = "/api/session";
    call.bearer = token;
    return http_call(port, call).status;
}

// Goes through one link's whole life: asked for by a stranger, opened by the owner, refused for
// passwords that do not match, closed by too many tries. A second link then shows the ordinary
// path still works for the same account.
TEST_P(AccountSecurity, a_strangers_reset_never_applies_a_password_the_mails_holder_did_not_type) {
    sign_up_and_in(port(), "Own", "own@x.io", "owner-pass-1");
    // The stranger asks for the owner's e-mail with a password of the stranger's choosing.
    const auto asked = post_from(stranger_address, reset_path, {{"email", "own@x.io"}, {"password", "stranger-pass"}});
    ASSERT_EQ(asked.status, 200u);
    // The answer would be the same for an e-mail without an account, so it tells the stranger
    // nothing about who has one.
    EXPECT_EQ(asked.json()["status"], "1") << "the request's answer is the one the game reads";

    const auto mail = wait_for_mail(settings_.outbox());
    EXPECT_NE(mail.find("If it was not you: do nothing; you need not open the link."), std::string::npos) << mail;
    const auto secret = reset_secret_in(mail);
    ASSERT_FALSE(secret.empty()) << mail;

    // The owner opens the link: a page asks for the new password, and nothing the owner types there
    // is taken, since it is not the one the request was made with.
    const auto page = http_get(port(), std::string(confirm_path) + "?secret=" + secret);
    EXPECT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find("If it was not you, close this page"), std::string::npos) << page.body;
    // The old password, a fresh one and an empty one are refused alike. These three posts also use
    // up three of the link's tries, which the loop further down counts on.
    for (const char* typed : {"owner-pass-1", "owner-new-pass", ""}) {
        const auto refused = post_from(owner_address, confirm_path, {{"secret", secret}, {"password", typed}});
        EXPECT_EQ(refused.status, 400u) << typed;
        EXPECT_NE(refused.body.find("That is not the new password"), std::string::npos) << refused.body;
    }
    // The refused posts left the account as it was: the password asked for does not sign in, and
    // the old one still does.
    EXPECT_EQ(login_from(stranger_address, "own@x.io", "stranger-pass").json()["status"], "0");
    EXPECT_EQ(login_from(owner_address, "own@x.io", "owner-pass-1").json()["status"], "1");

    // Guessing the stranger's password on the link ends with the link.
    for (int i = 3; i < settings_.reset_link_tries; ++i) post(confirm_path, {{"secret", secret}, {"password", "guess"}});
    // Carries the matching password on purpose: once the tries are gone the link stays shut even
    // for the right one, so the answer is 429 and not 200.
    const auto closed = post(confirm_path, {{"secret", secret}, {"password", "stranger-pass"}});
    EXPECT_EQ(closed.status, 429u) << closed.body;
    EXPECT_EQ(login("own@x.io", "stranger-pass").json()["status"], "0");

    // The owner's own request: the owner types the password chosen in the game, and it is applied.
    post_from(owner_address, reset_path, {{"email", "own@x.io"}, {"password", "owner-pass-2"}});
    const auto own = wait_for_reset_secret(settings_.outbox());
    EXPECT_EQ(post_from(owner_address, confirm_path, {{"secret", own}, {"password", "owner-pass-2"}}).status, 200u);
    EXPECT_EQ(login_from(owner_address, "own@x.io", "owner-pass-2").json()["status"], "1");
}

TEST_P(AccountSecurity, a_reset_asks_for_a_password_of_eight_characters_or_more) {
    sign_up_and_in(port(), "Len", "len@x.io", "long-enough");
    // "short" has five characters. The length is checked before the limits are, so the refusal
    // comes as status "0" in an ordinary 200 answer and takes nothing from the allowance.
    const auto refused = post(reset_path, {{"email", "len@x.io"}, {"password", "short"}});
    EXPECT_EQ(refused.status, 200u);
    EXPECT_EQ(refused.json()["status"], "0");
    EXPECT_NE(refused.json()["message"].get<std::string>().find("at least 8"), std::string::npos) << refused.body;
    // Sign-up shares the length check with the reset, hence the same words in its message.
    const auto signup =
        post("/api/signup_api.php", {{"name", "Tiny"}, {"email", "tiny@x.io"}, {"password", "1"}, {"type", "NORMAL"}});
    EXPECT_NE(signup.json()["message"].get<std::string>().find("at least 8"), std::string::npos) << signup.body;
}

TEST_P(AccountSecurity, reset_allowances_are_per_address_so_strangers_never_use_up_the_owners) {
    // AccountService builds its limits from the settings in its constructor, so a changed copy has
    // to go through start() to take effect.
    auto settings = settings_;
    settings.resets_per_account_address = 3;
    settings.resets_per_address = 5;
    settings.resets_per_account = 6;
    start(settings);
    sign_up_and_in(port(), "Own", "own@x.io", "owner-pass-1");
    // One helper with a fixed, long enough password, so that only the address and the e-mail
    // decide whether a request is refused.
    const auto reset_from = [&](const std::string& address, const std::string& email) {
        return post_from(address, reset_path, {{"email", email}, {"password", "new-password"}});
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reset_from("127.0.0.77", "own@x.io").status, 200u) << i;
    const auto limited = reset_from("127.0.0.77", "OWN@x.io");
    EXPECT_EQ(limited.status, 429u);
    // The test clock has not moved since the window opened, so the wait is the whole window.
    // Header and body must name the same number of seconds.
    EXPECT_EQ(limited.retry_after, std::to_string(settings.reset_window_ms / 1000));
    EXPECT_EQ(limited.json()["retry_after_seconds"], settings.reset_window_ms / 1000);
    EXPECT_EQ(limited.json()["status"], "0");
    EXPECT_EQ(reset_from(owner_address, "own@x.io").status, 200u) << "the owner's allowance is the owner's";

    // One address, whatever it names: five in all.
    EXPECT_EQ(reset_from("127.0.0.77", "a@x.io").status, 200u);
    EXPECT_EQ(reset_from("127.0.0.77", "b@x.io").status, 200u);
    EXPECT_EQ(reset_from("127.0.0.77", "c@x.io").status, 429u);

    // Past six for one e-mail from everywhere, every further address gets one.
    EXPECT_EQ(reset_from("127.0.0.80", "own@x.io").status, 200u);
    EXPECT_EQ(reset_from("127.0.0.81", "own@x.io").status, 200u);
    EXPECT_EQ(reset_from("127.0.0.82", "own@x.io").status, 200u);
    EXPECT_EQ(reset_from("127.0.0.82", "own@x.io").status, 429u);

    // Advancing by exactly the window's length is enough to open the next one.
    clock_->advance_ms(settings.reset_window_ms);
    EXPECT_EQ(reset_from("127.0.0.77", "own@x.io").status, 200u) << "a new window";
}

TEST_P(AccountSecurity, sign_ups_are_limited_per_address) {
    auto settings = settings_;
    settings.signups_per_address = 3;
    start(settings);
    const auto sign_up_from = [&](const std::string& address, int i) {
        return post_from(address, "/api/signup_api.php",
                         {{"name", "N" + std::to_string(i)},
                          {"email", "n" + std::to_string(i) + "@x.io"},
                          {"password", "pass-word"},
                          {"type", "NORMAL"}});
    };
    // The status is read inside "data" because the game reads it there; a top-level one is sent as
    // well.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sign_up_from("127.0.0.20", i).json()["data"]["status"], "1") << i;
    // Moves time inside the window, so the expected wait below is the window less these 60 seconds
    // and not simply its full length.
    clock_->advance_ms(60 * 1000);
    const auto limited = sign_up_from("127.0.0.20", 3);
    EXPECT_EQ(limited.status, 429u);
    EXPECT_EQ(limited.json()["data"]["status"], "0") << "the sign-up's refusal, where the game reads it";
    EXPECT_EQ(limited.retry_after, std::to_string(settings.signup_window_ms / 1000 - 60));
    // The limit is taken before the job that hashes and stores is handed over, so no row can exist
    // for the refused e-mail.
    EXPECT_FALSE(store().find_account_by_email_key("n3@x.io")) << "a refused sign-up creates nothing";
    // The same e-mail goes through from elsewhere, which shows that the address was refused and
    // not the form.
    EXPECT_EQ(sign_up_from("127.0.0.21", 3).json()["data"]["status"], "1") << "another address";
}

TEST_P(AccountSecurity, logout_ends_the_session_and_the_device) {
    // The helper signs in too, but the test uses the tokens of its own login below, as it needs
    // the device token.
    sign_up_and_in(port(), "Lou", "lou@x.io", "pass-word");
    const auto signed_in = device_of(login("lou@x.io", "pass-word"));
    EXPECT_EQ(session_status(port(), signed_in.session), 200u);
    // Logout gets the session from the bearer token and the device from the form; leaving one out
    // would end only the other.
    const auto out = post("/api/logout", {{"device_token", signed_in.device}}, signed_in.session);
    EXPECT_EQ(out.status, 200u);
    EXPECT_EQ(out.json()["status"], "1");
    EXPECT_EQ(session_status(port(), signed_in.session), 401u);
    EXPECT_EQ(post("/api/daily_gift", {}, signed_in.session).status, 401u) << "no gift for an ended session";
    // Refused in the body, not by the HTTP status: the device's token went with the session, so
    // the game has to ask for the password again.
    EXPECT_EQ(post("/api/device_sign_in", {{"device_token", signed_in.device}}).json()["status"], "0");
    // Logging out again, or with nothing, says the same and ends nothing more.
    EXPECT_EQ(post("/api/logout", {{"device_token", ""}}).json()["status"], "1");
}

TEST_P(AccountSecurity, a_device_token_signs_in_once_and_is_replaced_each_time) {
    sign_up_and_in(port(), "Dev", "dev@x.io", "pass-word");
    const auto first = device_of(login("dev@x.io", "pass-word"));
    ASSERT_FALSE(first.device.empty());
    // No password is sent here: the device token alone proves the account, which is why it is good
    // for a single use.
    const auto renewed = post("/api/device_sign_in", {{"device_token", first.device}});
    const auto json = renewed.json();
    EXPECT_EQ(json["data"]["name"], "Dev") << "the sign-in's answer";
    // Signing in again pays nothing, so the wallet still holds what the sign-up gave.
    EXPECT_EQ(json["data"]["wallet_coins"], settings_.starting_wallet);
    const auto second = device_of(renewed);
    EXPECT_EQ(second.user_id, first.user_id);
    EXPECT_NE(second.device, first.device);
    EXPECT_EQ(post("/api/device_sign_in", {{"device_token", first.device}}).json()["status"], "0") << "used";
    EXPECT_EQ(session_status(port(), first.session), 401u) << "the device's earlier session ended";
    EXPECT_EQ(session_status(port(), second.session), 200u);

    const auto third = device_of(post("/api/device_sign_in", {{"device_token", second.device}}));
    // The third token was issued at this very clock time, so a step of exactly its lifetime also
    // checks the boundary: at that moment it no longer signs in.
    clock_->advance_ms(settings_.device_token_ttl_ms);
    EXPECT_EQ(post("/api/device_sign_in", {{"device_token", third.device}}).json()["status"], "0") << "expired";
    EXPECT_EQ(post("/api/device_sign_in", {{"device_token", "forged"}}).json()["status"], "0");
}

TEST_P(AccountSecurity, log_out_everywhere_and_the_operators_disable_end_every_session_and_device) {
    // A second account whose session has to outlive everything done to the first, checked near the
    // end of the test.
    const auto other = sign_up_and_in(port(), "Oth", "oth@x.io", "pass-word");
    sign_up_and_in(port(), "Eve", "eve@x.io", "pass-word");
    const auto phone = device_of(login("eve@x.io", "pass-word"));
    const auto laptop = device_of(login_from("127.0.0.9", "eve@x.io", "pass-word"));
    EXPECT_EQ(post("/api/logout_everywhere", {}).status, 401u) << "only a signed-in caller";
    const auto out = post("/api/logout_everywhere", {}, phone.session);
    EXPECT_EQ(out.json()["status"], "1");
    // Two sessions and two devices from the logins above make four. The helper's own sign-in may
    // add to them, so only the lower bound is checked.
    EXPECT_GE(out.json()["ended"], 4);
    for (const auto* signed_in : {&phone, &laptop}) {
        EXPECT_EQ(session_status(port(), signed_in->session), 401u);
        EXPECT_EQ(post("/api/device_sign_in", {{"device_token", signed_in->device}}).json()["status"], "0");
    }
    EXPECT_EQ(session_status(port(), other.token), 200u) << "another account's session stays";

    const auto again = device_of(login("eve@x.io", "pass-word"));
    // Disabled and enabled again before the check: on a disabled account the tokens would fail
    // anyway, so only an enabled one shows that they were really removed.
    ASSERT_TRUE(store().set_disabled(std::stoll(again.user_id), true));
    ASSERT_TRUE(store().set_disabled(std::stoll(again.user_id), false));
    EXPECT_EQ(session_status(port(), again.session), 401u) << "ended, not only hidden while disabled";
    EXPECT_EQ(post("/api/device_sign_in", {{"device_token", again.device}}).json()["status"], "0");
}

TEST_P(AccountSecurity, an_account_keeps_only_its_newest_sessions) {
    auto settings = settings_;
    // Small enough that five sign-ins go past it by two.
    settings.sessions_per_account = 3;
    start(settings);
    std::vector<std::string> tokens;
    for (int i = 0; i < 5; ++i) {
        // Under the computer's name the account takes the provider's name instead.
        const auto answer =
            post("/spinwicket/api/signup_api.php",
                 {{"name", "Guest User"}, {"type", "SOCIAL"}, {"soacial_id", "fb7"}, {"access_token", "valid-for-fb7"}});
        // Social answers keep the session token under "data" as well, though their status is
        // spelled differently.
        tokens.push_back(answer.json()["data"]["session_token"]);
        // Gives each session a start time of its own, so that which ones are oldest is not left to
        // chance.
        clock_->advance_ms(1);
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // With room for three of five, the tokens at index 0 and 1 are pushed out and those at 2,
        // 3 and 4 stay.
        EXPECT_EQ(session_status(port(), tokens[i]), i < 2 ? 401u : 200u) << "social login " << i;
    }
    const auto account = store().find_account_by_social_id("fb7");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->name, "Provider Name");
    // Looks at the rows themselves: the pushed-out sessions are deleted, not only refused.
    EXPECT_EQ(store().session_rows(account->id).sessions, 3);
}

TEST_P(AccountSecurity, ended_sessions_devices_and_used_reset_links_are_pruned) {
    auto settings = settings_;
    // Sessions are made to end before devices, so one step of the device's lifetime later on ends
    // both.
    settings.session_ttl_ms = 60 * 60 * 1000;
    settings.device_token_ttl_ms = 2 * 60 * 60 * 1000;
    start(settings);
    const auto pru = sign_up_and_in(port(), "Pru", "pru@x.io", "pass-word");
    const auto id = std::stoll(pru.user_id);
    post(reset_path, {{"email", "pru@x.io"}, {"password", "new-password"}});
    // Confirming a reset signs the account out everywhere, so the helper's session is gone before
    // the rows are counted.
    ASSERT_EQ(post(confirm_path, {{"secret", reset_link_from_outbox()}, {"password", "new-password"}}).status, 200u);
    post(reset_path, {{"email", "pru@x.io"}, {"password", "other-password"}}); // left to expire
    reset_link_from_outbox();
    for (int i = 0; i < 3; ++i) login("pru@x.io", "new-password");
    auto rows = store().session_rows(id);
    // Just the three logins above. The two resets are the used link and the one never opened.
    EXPECT_EQ(rows.sessions, 3);
    EXPECT_EQ(rows.devices, 3);
    EXPECT_EQ(rows.resets, 2);

    clock_->advance_ms(settings.device_token_ttl_ms);
    login("pru@x.io", "new-password"); // a sign-in now and then prunes what ended
    rows = store().session_rows(id);
    // What is left is the session and the device of the login that did the pruning; both reset
    // rows, used and expired, are gone.
    EXPECT_EQ(rows.sessions, 1);
    EXPECT_EQ(rows.devices, 1);
    EXPECT_EQ(rows.resets, 0);
}

// Players behind one carrier address: their typos on their own accounts never close the address to
// the others; one address trying many accounts does close it.
TEST_P(AccountSecurity, guessing_closes_an_address_only_to_a_spray_of_accounts) {
    // Read from the settings, so the test keeps its meaning when the allowance for wrong passwords
    // changes.
    const int per_pair = settings_.signin_failures_per_account_address;
    for (int player = 0; player < 4; ++player) {
        const auto email = "p" + std::to_string(player) + "@x.io";
        sign_up_and_in(port(), "P", email, "right-pass");
        for (int i = 0; i < per_pair; ++i) EXPECT_EQ(login_from("127.0.0.50", email, "typo").status, 200u);
        // Sent with the right password: the refusal comes before any password check, so knowing it
        // does not help until the wait is over.
        EXPECT_EQ(login_from("127.0.0.50", email, "right-pass").status, 429u) << "that account waits on that address";
    }
    sign_up_and_in(port(), "Own", "own@x.io", "right-pass");
    EXPECT_EQ(login_from("127.0.0.50", "own@x.io", "right-pass").json()["status"], "1")
        << per_pair * 4 << " wrong passwords on four accounts leave the address open to the others";

    // Every guess names another e-mail, none of which has an account; an attempt is counted before
    // the account is looked up, so these weigh like real ones.
    for (int i = 0; i < settings_.signin_failures_per_address; ++i) {
        EXPECT_EQ(login_from("127.0.0.51", "spray" + std::to_string(i) + "@x.io", "guess").status, 200u) << i;
    }
    EXPECT_EQ(login_from("127.0.0.51", "own@x.io", "right-pass").status, 429u) << "a spray of accounts closes it";
    EXPECT_EQ(login_from("127.0.0.51", "spray0@x.io", "guess").status, 200u) << "an account it failed already may go on";
    EXPECT_EQ(login_from("127.0.0.52", "own@x.io", "right-pass").json()["status"], "1");
}

// The hashing queue has one thread and room for one job: a flood of sign-ups past it is refused at
// once, and a sign-in meanwhile goes through on the workers.
TEST_P(AccountSecurity, a_full_hashing_queue_refuses_at_once_and_sign_ins_go_on) {
    auto settings = settings_;
    settings.hash_workers = 1;
    settings.hash_queue = 1;
    // Makes each hash slow enough that the other sign-ups arrive while the only thread is still at
    // work; with a cheap one the queue might never fill.
    settings.argon2_opslimit = 3;
    settings.argon2_memlimit_bytes = 32 * 1024 * 1024;
    start(settings);
    // Done before the flood, since this sign-up needs the hashing queue itself.
    sign_up_and_in(port(), "Sid", "sid@x.io", "pass-word");
    std::atomic<int> created{0};
    std::atomic<int> busy{0};
    std::atomic<int> other{0};
    std::atomic<bool> signed_in{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop changes it while the threads run; the
        // counters are shared, hence atomic.
        callers.emplace_back([&, i] {
            const auto answer = post_from(
                "127.0.0." + std::to_string(60 + i), "/api/signup_api.php",
                {{"name", "F"}, {"email", "f" + std::to_string(i) + "@x.io"}, {"password", "pass-word"}, {"type", "NORMAL"}});
            if (answer.status == 200u && answer.json()["data"]["status"] == "1") {
                ++created;
            } else if (answer.status == 503u && answer.retry_after == "1" && answer.json()["data"]["status"] == "0") {
                ++busy;
            } else {
                // Anything but a created account or a complete busy answer lands here, a 503
                // without its Retry-After included.
                ++other;
            }
        });
    }
    // Runs beside the flood. The login verifies its password in the handler, not through the
    // queue, so a full queue must not hold it up.
    callers.emplace_back([&] { signed_in = login_from("127.0.0.70", "sid@x.io", "pass-word").json()["status"] == "1"; });
    for (auto& caller : callers) caller.join();
    // How many get in depends on how the threads are scheduled, so only one success and one
    // refusal are asked for.
    EXPECT_GE(created.load(), 1);
    EXPECT_GE(busy.load(), 1) << "past the queue's room a sign-up is refused at once";
    EXPECT_EQ(other.load(), 0);
    EXPECT_TRUE(signed_in.load());
}

// The limits count an e-mail by its key; text far longer than an e-mail is counted by its digest,
// so it is answered like any other (PostgreSQL's index would refuse so long a key).
TEST_P(AccountSecurity, text_far_longer_than_an_email_is_limited_like_any) {
    std::string email;
    // A fixed seed gives the same text on each run and engine. The first step yields 3429651764;
    // its upper half is 52332, which leaves 20 when divided by 26, so the text starts with "u".
    std::uint32_t seed = 7;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245 + 12345; // letters that do not compress
        email += static_cast<char>('a' + (seed >> 16) % 26);
    }
    email += "@x.io";
    const auto signin = login_from("127.0.0.90", email, "pass-word");
    // A wrong sign-in like any other: 200 with status "0", not a server error from an oversized
    // key.
    EXPECT_EQ(signin.status, 200u) << signin.body;
    EXPECT_EQ(signin.json()["status"], "0");
    const auto reset = post_from("127.0.0.90", reset_path, {{"email", email}, {"password", "new-password"}});
    EXPECT_EQ(reset.status, 200u) << reset.body;
    // No account has this address, yet a reset request is answered as if one had.
    EXPECT_EQ(reset.json()["status"], "1");
}

// Runs each test above once for each engine, with the engine's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, AccountSecurity, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

} // namespace
} // namespace wickspin::api::testing
