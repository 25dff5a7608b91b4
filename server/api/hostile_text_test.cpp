// Hostile text through real HTTP on SQLite and PostgreSQL: every endpoint that takes text refuses
// a NUL, bytes that are no UTF-8, and control characters where none belong, in its own answer form,
// with the same words on both engines, and stores nothing.
#include <gtest/gtest.h>

#include "testsupport/server/api_test_support.h"

namespace wickspin::api::testing {
namespace {

using std::string_literals::operator""s;
using nlohmann::json;

// Set as the backend's service key and sent as the bearer of the stake case; the two must agree,
// or that case would be refused for its key instead of its text.
constexpr const char* relay_key = "relay-key-for-the-hostile-text-test";
const std::string victim_email = "victim@x.io";
const std::string victim_password = "victim-pw";

// A social provider that vouches for every token: what the backend refuses here, it refuses itself.
class TrustingVerifier final : public IdentityVerifier {
public:
    // Returns the given social id as the verified identity and ignores the token, so a refusal in
    // the social cases cannot come from the provider.
    std::optional<VerifiedIdentity> verify(const std::string& social_id, const std::string&) override {
        return VerifiedIdentity{social_id, ""};
    }
};

// These fragments start with a space because the subject is put in front: "The name" +
// control_message reads as one sentence.
const std::string control_message = " must not hold control characters (line breaks, tabs, escapes)";
const std::string layout_message = " must not hold invisible direction or line-separator characters";

// Gives the message of a fault found in the form itself, which quotes the field's key as sent: for
// "name" and nul it is: The form field "name" must not hold a NUL character.
std::string field_problem(const std::string& field, const std::string& fault) {
    return "The form field \"" + field + "\"" + fault;
}
const std::string nul = " must not hold a NUL character";
const std::string not_utf8 = " is not valid UTF-8 text";

// The documented refusals: a malformed form (400), the sign-up's data.status "0", the social sign-up's capitals.
json bad_form(const std::string& message) { return {{"status", "0"}, {"message", message}}; }
json signup_refused(const std::string& message) { return {{"status", "0"}, {"message", message}, {"data", {{"status", "0"}}}}; }
// The data member is an empty object, not null or absent; the answers are compared as whole JSON
// values, so the difference would fail a case.
json social_refused(const std::string& message) { return {{"Status", "0"}, {"Message", message}, {"data", json::object()}}; }

Fields signup(const std::string& name, const std::string& email, const std::string& password = "pw-secret") {
    return {{"name", name}, {"email", email}, {"password", password}, {"type", "NORMAL"}};
}
// The key "soacial_id" is spelled as the endpoint expects it, and the refusal quotes it back, so
// it must stay the same here and in the expected messages.
Fields social(const std::string& social_id, const std::string& name, const std::string& token = "token") {
    return {{"name", name}, {"type", "SOCIAL"}, {"soacial_id", social_id}, {"access_token", token}};
}

// One request and its full expected answer. The label is printed when a case fails, as the raw
// bytes would be hard to tell apart.
struct HostileCase {
    const char* label;
    std::string path;
    Fields fields;
    unsigned status;
    json answer;
};

const std::string signup_path = "/api/signup_api.php";
const std::string social_path = "/spinwicket/api/signup_api.php";
const std::string login_path = "/api/login_api.php";
const std::string reset_path = "/api/reset_password_api.php";

// Faults of the form itself (NUL, broken UTF-8) are answered with 400, while control and layout
// characters pass the form and are refused by the endpoint with 200; the social sign-up answers
// 200 for both. Texts with a NUL need the s suffix, because a plain literal would end at the NUL
// and send a clean value. Some literals are split in two because a hex escape swallows every hex
// digit after it: "\x9b" followed by "31m" would otherwise read as one oversized escape. The
// sign-up addresses differ, so no case can be refused as a duplicate of another.
std::vector<HostileCase> hostile_cases() {
    return {
        {"name with NUL", signup_path, signup("Eve\0Admin"s, "eve1@x.io"), 400, bad_form(field_problem("name", nul))},
        {"name not UTF-8", signup_path, signup("Eve\xff", "eve2@x.io"), 400, bad_form(field_problem("name", not_utf8))},
        {"name overlong slash", signup_path, signup("Eve\xc0\xaf", "eve3@x.io"), 400, bad_form(field_problem("name", not_utf8))},
        {"name with CR LF", signup_path, signup("Eve\r\nrelay event=join room=x", "eve4@x.io"), 200,
         signup_refused("The name" + control_message)},
        {"name with ESC", signup_path, signup("\x1b[2JEve", "eve5@x.io"), 200, signup_refused("The name" + control_message)},
        {"name with a tab", signup_path, signup("Eve\t7", "eve6@x.io"), 200, signup_refused("The name" + control_message)},
        {"name with C1 CSI", signup_path,
         signup("\xc2\x9b"
                "31mEve",
                "eve7@x.io"),
         200, signup_refused("The name" + control_message)},
        {"name with DEL", signup_path, signup("Eve\x7f", "eve8@x.io"), 200, signup_refused("The name" + control_message)},
        {"name with RLO", signup_path, signup("Eve\xe2\x80\xaenimda", "eve9@x.io"), 200,
         signup_refused("The name" + layout_message)},
        {"name with an isolate", signup_path,
         signup("\xe2\x81\xa7"
                "Eve",
                "eve10@x.io"),
         200, signup_refused("The name" + layout_message)},
        {"e-mail with NUL", signup_path, signup("Eve", victim_email + "\0"s), 400, bad_form(field_problem("email", nul))},
        {"e-mail not UTF-8", signup_path, signup("Eve", "eve\xfe@x.io"), 400, bad_form(field_problem("email", not_utf8))},
        {"e-mail with ESC", signup_path, signup("Eve", "eve\x1b@x.io"), 200,
         signup_refused("The e-mail address" + control_message)},
        {"e-mail with C1", signup_path, signup("Eve", "eve\xc2\x85@x.io"), 200,
         signup_refused("The e-mail address" + control_message)},
        {"password with NUL", signup_path, signup("Eve", "eve11@x.io", "pw\0rest"s), 400,
         bad_form(field_problem("password", nul))},
        {"password not UTF-8", signup_path, signup("Eve", "eve12@x.io", "pw\x80"), 400,
         bad_form(field_problem("password", not_utf8))},
        {"sign-in e-mail not UTF-8",
         login_path,
         {{"email", "victim\xff@x.io"}, {"password", victim_password}},
         400,
         bad_form(field_problem("email", not_utf8))},
        {"social id with NUL", social_path, social("10001\0"s, "Sam"), 200, social_refused(field_problem("soacial_id", nul))},
        {"social id with LF", social_path, social("10001\n", "Sam"), 200, social_refused("The social id" + control_message)},
        {"social name not UTF-8", social_path, social("10002", "Sam\xc3"), 200, social_refused(field_problem("name", not_utf8))},
        {"social name with ESC", social_path, social("10003", "Sam\x1b[8m"), 200, social_refused("The name" + control_message)},
        {"social name with RLO", social_path, social("10004", "Sam\xe2\x80\xae"), 200,
         social_refused("The name" + layout_message)},
        {"access token with CR", social_path, social("10005", "Sam", "tok\r"), 200,
         social_refused("The access token" + control_message)},
        {"reset e-mail with NUL",
         reset_path,
         {{"email", victim_email + "\0"s}, {"password", "new-pw-secret"}},
         400,
         bad_form(field_problem("email", nul))},
        {"reset password not UTF-8",
         reset_path,
         {{"email", victim_email}, {"password", "new-pass\xff"}},
         400,
         bad_form(field_problem("password", not_utf8))},
        {"league room name not UTF-8",
         "/api/joined_league_api.php",
         {{"league_name", "First\xffLeague"}, {"tournament_id", "1"}, {"player1_id", "2"}, {"player2_id", "3"}},
         400,
         bad_form(field_problem("league_name", not_utf8))},
        {"winner report match id with NUL",
         "/api/update_league_winner_in_semifinal_match_api.php",
         {{"tbl_league_id", "7\0"s}, {"winner_id", "2"}, {"tournament_id", "1"}},
         400,
         bad_form(field_problem("tbl_league_id", nul))},
        {"stake room not UTF-8",
         "/api/internal/match_stake",
         {{"match_key", "m-1"}, {"user_id", "2"}, {"room", "Lobby\xff"}},
         400,
         bad_form(field_problem("room", not_utf8))},
    };
}

// Runs each test once per engine against a real backend with one signed-up account, the victim,
// whose token and wallet the tests use.
class HostileText : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        auto settings = test_settings(scratch_.path());
        settings.service_key = relay_key;
        // Skipping returns from SetUp before a backend exists, and the test body is then not run,
        // so the null backend_ is never used.
        if (!place_database(GetParam(), settings, schema_)) GTEST_SKIP() << no_postgres_message;
        ApiDependencies dependencies;
        dependencies.verifier = std::make_unique<TrustingVerifier>();
        // The settings must be complete by now, service key and database included, as the backend
        // is built from them; the victim's sign-up below then needs its port.
        backend_ = std::make_unique<RunningBackend>(settings, std::move(dependencies));
        victim_ = sign_up_and_in(port(), "Victim", victim_email, victim_password);
    }
    unsigned short port() const { return backend_->port(); }
    store::Store& store() { return backend_->server().store(); }
    // Name and address together, so that a changed account shows up as well as an added one. It
    // reads the first 100 accounts, far more than these tests make.
    std::vector<std::string> account_names() {
        std::vector<std::string> names;
        for (const auto& account : store().list_accounts(100, 0)) names.push_back(account.name + " <" + account.email + ">");
        return names;
    }

    // Members are destroyed in reverse order, so the backend goes first, then the schema and the
    // folder it works in. Keep backend_ declared after both.
    ScratchDir scratch_;
    std::unique_ptr<ScratchSchema> schema_;
    std::unique_ptr<RunningBackend> backend_;
    SignedIn victim_;
};

TEST_P(HostileText, each_hostile_text_is_refused_in_the_endpoints_form_and_nothing_is_stored) {
    const auto before = account_names();
    for (const auto& c : hostile_cases()) {
        // The stake endpoint is called with the service key, the others with the victim's token.
        // Each request therefore carries a valid credential, and what remains to refuse is its
        // text.
        const auto bearer = c.path == "/api/internal/match_stake" ? std::optional<std::string>(relay_key)
                                                                  : std::optional<std::string>(victim_.token);
        const auto answer = post_form(port(), c.path, c.fields, bearer);
        // These checks do not stop the loop, so one run reports every failing case.
        EXPECT_EQ(answer.status, c.status) << c.label << ": " << answer.body;
        EXPECT_EQ(answer.json(), c.answer) << c.label;
    }
    EXPECT_EQ(account_names(), before);
    // The league and stake cases act on wallets, so a second row here would mean that a refused
    // request had still moved something.
    EXPECT_EQ(store().wallet_history(std::stoll(victim_.user_id), 100).size(), 1u) << "only the starting wallet";
    // The folder may not exist at all when no mail was written; exists comes first because
    // is_empty throws on a missing path.
    EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "outbox") && !std::filesystem::is_empty(scratch_.path() / "outbox"))
        << "no reset mail was sent";
}

// A NUL after the victim's address once cut the address on PostgreSQL: a sign-in under a fresh
// suffix each time was a fresh key of the guessing limits, and still reached the victim's account.
TEST_P(HostileText, an_email_with_a_nul_never_reaches_the_account_it_starts_with) {
    // The suffixes are a lone NUL, a NUL with text behind it and two NULs. Cut at the first NUL,
    // each would leave exactly the victim's address.
    for (const auto& suffix : {"\0"s, "\0attacker"s, "\0\0"s}) {
        const auto login = post_form(port(), login_path, {{"email", victim_email + suffix}, {"password", victim_password}});
        EXPECT_EQ(login.status, 400u) << login.body;
        // A successful sign-in carries its account under data, so its absence shows that nothing
        // of the victim's was handed out.
        EXPECT_FALSE(login.json().contains("data")) << login.body;
        const auto taken = post_form(port(), signup_path, signup("Mallory", victim_email + suffix, "mallory-pw"));
        EXPECT_EQ(taken.status, 400u) << taken.body;
    }
    // The password sent with the refused sign-ups must not open the account, and the owner's must
    // still do so, which also shows that the refused attempts did not lock the owner out.
    EXPECT_EQ(post_form(port(), login_path, {{"email", victim_email}, {"password", "mallory-pw"}}).json()["status"], "0");
    const auto owner = post_form(port(), login_path, {{"email", victim_email}, {"password", victim_password}}).json();
    EXPECT_EQ(owner["status"], "1");
    EXPECT_EQ(owner["data"]["email"], victim_email);
}

// What is fit is stored exactly as it came, and what the backend cuts it cuts between characters.
TEST_P(HostileText, fit_text_is_kept_whole_and_long_text_is_cut_between_characters) {
    // The name mixes characters of two, three and four bytes, so a check that took any of those
    // lengths for broken text would fail here. The password has such characters too and must work
    // for both sign-up and sign-in.
    const std::string name = "Zo\xc3\xab \xe0\xa4\xb0\xe0\xa4\xb5\xe0\xa4\xbf \xf0\x9f\x8f\x8f";
    const auto player = sign_up_and_in(port(), name, "zoe@x.io", "p\xc3\xa4ss w\xc3\xb6rd \xe2\x9c\x93");
    // Read from the store rather than from an answer, so the comparison is with the bytes that
    // were kept.
    EXPECT_EQ(store().find_account(std::stoll(player.user_id))->name, name);

    // 63 bytes and a two-byte letter: the social name is cut to 64 bytes, before the letter.
    const auto long_name = std::string(63, 'a') + "\xc3\xa9";
    const auto created = post_form(port(), social_path, social("20001", long_name)).json();
    ASSERT_EQ(created["Status"], "1") << created;
    // The input is 65 bytes. A plain cut at 64 would keep the lone lead byte \xc3, which is no
    // valid UTF-8; dropping the whole letter leaves 63.
    EXPECT_EQ(created["data"]["name"], std::string(63, 'a'));

    // A refused winner report is kept with its match as sent, cut likewise.
    const auto refused = post_form(
        port(), "/api/update_league_winner_in_semifinal_match_api.php",
        {{"tbl_league_id", std::string(63, '9') + "\xc3\xa9"}, {"winner_id", "2"}, {"tournament_id", "1"}}, victim_.token);
    EXPECT_EQ(refused.status, 200u) << refused.body;
    // This reason shows that the report passed the text checks and got as far as looking for its
    // match, unlike the NUL case above, which ends with 400.
    EXPECT_EQ(refused.json()["reason"], "no_such_match") << refused.body;
}

// Names each instance after its engine, so a failure report tells which database gave the
// different answer.
INSTANTIATE_TEST_SUITE_P(Engines, HostileText, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

} // namespace
} // namespace wickspin::api::testing
