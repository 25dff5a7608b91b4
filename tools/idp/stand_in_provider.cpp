/*
 * Plays a small OAuth provider and Graph API from memory. Handle takes the lock, strips a version
 * from the path and picks one handler, which answers with a page, a redirect or JSON. A login runs
 * from AuthorizationPage, whose form posts to Consent, which stores a grant in codes_;
 * ExchangeCode turns that grant into an entry in tokens_, which Graph and DebugToken read. The
 * share and invite dialogs go from DialogPage to DialogSubmit in the same way, and records_ keeps
 * their outcome for a test to fetch.
 */
#include "tools/idp/stand_in_provider.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include <sodium.h>

#include "client/net/oauth/pkce.h"
#include "client/net/oauth/url_query.h"
#include "server/common/html_escape.h"

namespace wickspin::idp {

namespace {
using nlohmann::json;
using server::html_escape;
constexpr std::int64_t kCodeLifetimeS = 600;
// Sixty days, or 5,184,000 seconds; ExchangeCode also reports it to the client as expires_in.
constexpr std::int64_t kTokenLifetimeS = 60LL * 24 * 3600;
// Scopes silently drops a requested name that is not in this list, so a new scope has to be added
// here before it can be granted.
const std::vector<std::string> kKnownScopes{"public_profile", "email", "user_friends"};

// Whole seconds of wall-clock time, the unit of the expiry and issue times stored with codes and
// tokens.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Gives two hex digits per byte, so 24 bytes make 48 characters. sodium_bin2hex also writes a
// terminating NUL, hence the extra place in the buffer and the pop_back that removes it.
std::string RandomId(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

// A missing field and an empty one look the same to callers, which test for empty() to mean "not
// given".
std::string Get(const std::map<std::string, std::string>& fields, const std::string& name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

Response Json(const json& body, unsigned status = 200) { return {status, "application/json", body.dump(), {}}; }

// The Graph API's way of saying no.
Response GraphError(const std::string& message, int code, unsigned status = 400) {
    return Json({{"error", {{"message", message}, {"type", "OAuthException"}, {"code", code}}}}, status);
}

// The title is escaped here but content goes in as it is, so a caller must escape each request
// value it puts there.
Response Page(const std::string& title, const std::string& content, unsigned status = 200) {
    std::ostringstream html;
    html << "<!doctype html><html><head><meta charset=\"utf-8\"><title>" << html_escape(title) << "</title>"
         << "<style>body{font-family:sans-serif;max-width:32em;margin:3em auto}button{font-size:1.1em;margin:.3em}"
         << ".note{color:#666;font-size:.9em}</style></head><body><h1>" << html_escape(title) << "</h1>" << content
         << "<p class=\"note\">Stand-in identity provider for Wickspin's tests and local demo. Not the real service.</p>"
         << "</body></html>";
    return {status, "text/html; charset=utf-8", html.str(), {}};
}

// The target address travels in the fourth field of Response, which the JSON and page helpers
// leave empty.
Response Redirect(const std::string& uri, const net::QueryFields& fields) {
    return {302, "text/html; charset=utf-8", "", net::WithQuery(uri, fields)};
}

std::string Hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + html_escape(name) + "\" value=\"" + html_escape(value) + "\">";
}

std::string Button(const std::string& name, const std::string& value, const std::string& label) {
    return "<button type=\"submit\" name=\"" + html_escape(name) + "\" value=\"" + html_escape(value) + "\">" +
           html_escape(label) + "</button>";
}

// Splits at commas and spaces, keeps known names once each in the order asked, and makes sure
// public_profile is there. For example "email,foo email" becomes public_profile, email.
std::vector<std::string> Scopes(const std::string& text) {
    std::vector<std::string> scopes;
    std::string word;
    // The added comma ends the last word, which would otherwise never be stored.
    for (const char c : text + ",") {
        if (c == ',' || c == ' ') {
            if (!word.empty() && std::find(kKnownScopes.begin(), kKnownScopes.end(), word) != kKnownScopes.end() &&
                std::find(scopes.begin(), scopes.end(), word) == scopes.end()) {
                scopes.push_back(word);
            }
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (std::find(scopes.begin(), scopes.end(), "public_profile") == scopes.end())
        scopes.insert(scopes.begin(), "public_profile");
    return scopes;
}

// Scopes reads this form back to the same list, which is how the granted scopes survive the trip
// through the consent form.
std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : ",") + word;
    return out;
}

bool Has(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The pointer goes into the static list of Users(), so it stays valid; an unknown id gives
// nullptr.
const TestUser* FindUser(const std::string& id) {
    for (const auto& user : StandInProvider::Users()) {
        if (user.id == id) return &user;
    }
    return nullptr;
}

// A desktop client comes back to itself on the loopback interface (RFC 8252): any port, no other host.
bool IsLoopbackRedirect(const std::string& uri) {
    // regex_match needs the whole string to fit, so a host that merely begins with localhost
    // fails. A fragment is refused too; a path and a query are allowed.
    static const std::regex loopback(R"re(^http://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]{1,5})?(/[^#]*)?$)re");
    return std::regex_match(uri, loopback);
}
} // namespace

const std::vector<TestUser>& StandInProvider::Users() {
    // Each friend id must itself be a user in this list: Graph follows the ids through FindUser
    // without a null check.
    static const std::vector<TestUser> users{{"10001", "Anna", "Lindqvist", {"10002", "10003"}},
                                             {"10002", "Ben", "Okafor", {"10001"}},
                                             {"10003", "Chloe", "Martin", {"10001"}}};
    return users;
}

StandInProvider::StandInProvider(std::map<std::string, std::string> apps) : apps_(std::move(apps)) {
    // Must succeed before RandomId draws random bytes. sodium_init returns 1 when the library is
    // already running, so only a negative result is a failure and a second provider in the process
    // can start.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

Response StandInProvider::Handle(const Request& request) {
    const auto question = request.target.find('?');
    std::string path = request.target.substr(0, question);
    // The npos case needs its own branch: npos + 1 wraps to 0 and would parse the whole target as
    // a query.
    const auto query = net::ParseQuery(question == std::string::npos ? std::string() : request.target.substr(question + 1));
    // The real service takes a version in front of every path: /v19.0/me is /me.
    static const std::regex versioned(R"re(^/v[0-9]+\.[0-9]+(/.*)$)re");
    // match refers to the characters of path, but the assignment first turns match[1] into a
    // string of its own, so overwriting path is fine.
    if (std::smatch match; std::regex_match(path, match, versioned)) path = match[1];
    const bool post = request.method == "POST";
    const auto form_list = post ? net::ParseQueryFields(request.body) : net::QueryFields{};
    std::map<std::string, std::string> form;
    // emplace keeps the first value of a repeated name. form_list still has them all, which
    // DialogSubmit needs for its several "to" fields.
    for (const auto& [name, value] : form_list) form.emplace(name, value);

    // Held until the answer is built; the handlers read and change codes_, tokens_ and records_
    // without locking, so they must only be called from here.
    std::lock_guard lock(mutex_);
    if (path == "/dialog/oauth" && request.method == "GET") return AuthorizationPage(query);
    if (path == "/dialog/oauth/consent" && post) return Consent(form);
    // Takes any method: fields may come in the query or in a POST body, and the body wins where
    // both have a name.
    if (path == "/oauth/access_token") {
        auto fields = query;
        for (const auto& [name, value] : form) fields[name] = value;
        return ExchangeCode(fields);
    }
    if (path == "/debug_token" && request.method == "GET") return DebugToken(query);
    if ((path == "/dialog/feed" || path == "/dialog/apprequests") && request.method == "GET")
        return DialogPage(path.substr(8), query);
    if ((path == "/dialog/feed/submit" || path == "/dialog/apprequests/submit") && post) {
        // Also cuts the 7 characters of "/submit": "/dialog/feed/submit" has 19, and 19 - 8 - 7
        // leaves the 4 of "feed".
        return DialogSubmit(path.substr(8, path.size() - 8 - 7), form_list);
    }
    if (path == "/_stand-in/records" && request.method == "GET") return Json(records_);
    if (path == "/_stand-in/tokens" && post) return MintToken(form);
    // A prefix test, so an unknown path such as /me/photos also goes to Graph, which asks for a
    // valid token before it answers 404.
    if (path.rfind("/me", 0) == 0 && request.method == "GET") return Graph(path, query, request);
    if (path == "/" && request.method == "GET") {
        std::string list = "<ul>";
        for (const auto& user : Users())
            list += "<li>" + html_escape(user.first_name + " " + user.last_name) + " (" + user.id + ")</li>";
        return Page("Stand-in identity provider", "<p>Test users:</p>" + list + "</ul>");
    }
    return GraphError("Unknown path components: " + path, 2500, 404);
}

// Returns the reason for refusal, or an empty string when both are acceptable. The reason quotes
// the app id as received, so callers escape it before showing it.
std::string StandInProvider::RefuseClient(const std::string& app_id, const std::string& redirect_uri) const {
    if (!apps_.contains(app_id)) return "Invalid App ID: the application \"" + app_id + "\" is not known here.";
    if (!IsLoopbackRedirect(redirect_uri))
        return "URL blocked: the redirect URI must be http://127.0.0.1 (any port) or localhost.";
    return {};
}

Response StandInProvider::AuthorizationPage(const Fields& query) {
    const auto app_id = Get(query, "client_id");
    const auto redirect_uri = Get(query, "redirect_uri");
    // An unknown application or address gets an error page: it is never redirected to.
    if (const auto why = RefuseClient(app_id, redirect_uri); !why.empty())
        return Page("Error", "<p>" + html_escape(why) + "</p>", 400);
    if (Get(query, "response_type") != "code") return Page("Error", "<p>response_type must be code.</p>", 400);
    // PKCE is mandatory here, and only with S256, because ExchangeCode compares the stored
    // challenge with one computed from the verifier.
    if (Get(query, "code_challenge").empty() || Get(query, "code_challenge_method") != "S256") {
        return Page("Error", "<p>A desktop application must send a PKCE code_challenge with method S256.</p>", 400);
    }
    const auto scopes = Scopes(Get(query, "scope"));
    std::string content = "<p><b>" + html_escape(app_id) + "</b> asks for: " + html_escape(Joined(scopes)) + ".</p>";
    content += "<form method=\"post\" action=\"/dialog/oauth/consent\">";
    // The server keeps nothing between this page and the consent; the hidden fields carry the
    // request over to Consent.
    for (const char* name : {"client_id", "redirect_uri", "state", "code_challenge", "code_challenge_method"}) {
        content += Hidden(name, Get(query, name));
    }
    // Carries the filtered list rather than the raw request, so that what is granted is what the
    // page showed.
    content += Hidden("scope", Joined(scopes));
    // A browser submits only the button that was pressed, so Consent receives either one user id
    // or cancel.
    for (const auto& user : Users()) content += "<p>" + Button("user", user.id, "Continue as " + user.first_name) + "</p>";
    content += "<p>" + Button("cancel", "1", "Cancel") + "</p></form>";
    return Page("Log in to " + app_id, content);
}

Response StandInProvider::Consent(const Fields& form) {
    const auto redirect_uri = Get(form, "redirect_uri");
    // Checked again because these values come back from the form, and the redirects below go to
    // the address in it.
    if (const auto why = RefuseClient(Get(form, "client_id"), redirect_uri); !why.empty()) {
        return Page("Error", "<p>" + html_escape(why) + "</p>", 400);
    }
    const auto state = Get(form, "state");
    if (!Get(form, "cancel").empty()) {
        // state goes back on refusal as well as on success, so the client can match the answer to
        // its request.
        return Redirect(redirect_uri, {{"error", "access_denied"},
                                       {"error_code", "200"},
                                       {"error_description", "Permissions error"},
                                       {"error_reason", "user_denied"},
                                       {"state", state}});
    }
    const auto* user = FindUser(Get(form, "user"));
    if (!user) return Page("Error", "<p>No such test user.</p>", 400);
    const auto code = RandomId(24);
    // Stores what ExchangeCode will compare: the application, the redirect address and the
    // challenge, with the user and scopes for the token.
    codes_[code] = Grant{Get(form, "client_id"), user->id, redirect_uri, Get(form, "code_challenge"), Scopes(Get(form, "scope")),
                         Now() + kCodeLifetimeS};
    return Redirect(redirect_uri, {{"code", code}, {"state", state}});
}

Response StandInProvider::ExchangeCode(const Fields& fields) {
    const auto it = codes_.find(Get(fields, "code"));
    if (it == codes_.end()) return GraphError("Invalid verification code format.", 100);
    // A code is good for one exchange, whatever its outcome.
    const Grant grant = it->second;
    // grant is a copy because erasing destroys the entry, while the checks below still read it. A
    // failed check therefore also uses up the code, and the client has to start a new login.
    codes_.erase(it);
    // A code issued at second 1000 expires at 1600: it still works at 1600 and is refused from
    // 1601.
    if (grant.expires_at < Now()) return GraphError("This authorization code has expired.", 100);
    if (Get(fields, "client_id") != grant.app_id) return GraphError("The code was issued to another application.", 100);
    // Compared as plain text, so even a different port or a trailing slash is a mismatch.
    if (Get(fields, "redirect_uri") != grant.redirect_uri) {
        return GraphError("Error validating verification code. Please make sure your redirect_uri is identical to the one you "
                          "used in the OAuth dialog request",
                          100);
    }
    const auto secret = Get(fields, "client_secret");
    // The secret is optional but must be right when sent. at() finds the application because
    // Consent stored the grant only after RefuseClient had found it in apps_.
    if (!secret.empty() && secret != apps_.at(grant.app_id)) return GraphError("Error validating client secret.", 1);
    if (net::PkceChallenge(Get(fields, "code_verifier")) != grant.challenge) return GraphError("Invalid code verifier.", 100);
    const auto token = IssueToken(grant.app_id, grant.user_id, grant.scopes, kTokenLifetimeS);
    return Json({{"access_token", token}, {"token_type", "bearer"}, {"expires_in", kTokenLifetimeS}});
}

// Both ExchangeCode and MintToken come through here, so a minted token behaves like one from a
// login. The token is "SI" followed by 64 hex digits.
std::string StandInProvider::IssueToken(const std::string& app_id, const std::string& user_id, std::vector<std::string> scopes,
                                        std::int64_t lifetime_s) {
    const auto token = "SI" + RandomId(32);
    tokens_[token] = Token{app_id, user_id, std::move(scopes), Now(), Now() + lifetime_s};
    return token;
}

// Unknown and expired tokens both give nullptr. The expiry second itself already counts as
// expired, so a lifetime of 0 is invalid at once.
const StandInProvider::Token* StandInProvider::ValidToken(const std::string& token) const {
    const auto it = tokens_.find(token);
    return it == tokens_.end() || it->second.expires_at <= Now() ? nullptr : &it->second;
}

Response StandInProvider::Graph(const std::string& path, const Fields& query, const Request& request) {
    std::string presented = Get(query, "access_token");
    // The header takes precedence over an access_token in the query; 7 is the length of "Bearer "
    // with its space.
    if (request.authorization.rfind("Bearer ", 0) == 0) presented = request.authorization.substr(7);
    if (presented.empty())
        return GraphError("An active access token must be used to query information about the current user.", 2500);
    const Token* token = ValidToken(presented);
    if (!token) return GraphError("Error validating access token: the session is invalid or has expired.", 190);
    // Never null: Consent and MintToken both look the user up before a token is issued.
    const TestUser& user = *FindUser(token->user_id);
    if (path == "/me") {
        // Without a fields list the answer holds id and name. Names not handled below are skipped
        // without an error.
        const auto requested = Get(query, "fields").empty() ? std::string("id,name") : Get(query, "fields");
        json answer = json::object();
        std::stringstream list(requested);
        for (std::string field; std::getline(list, field, ',');) {
            if (field == "id") answer["id"] = user.id;
            if (field == "first_name") answer["first_name"] = user.first_name;
            if (field == "last_name") answer["last_name"] = user.last_name;
            if (field == "name") answer["name"] = user.first_name + " " + user.last_name;
            // Left out, not refused, when the token lacks the email scope.
            if (field == "email" && Has(token->scopes, "email")) answer["email"] = user.first_name + "@stand-in.invalid";
        }
        // The id is always in the answer: fields=first_name gives first_name and id.
        answer["id"] = user.id;
        return Json(answer);
    }
    if (path == "/me/permissions") {
        json data = json::array();
        for (const auto& scope : token->scopes) data.push_back({{"permission", scope}, {"status", "granted"}});
        return Json({{"data", data}});
    }
    if (path == "/me/friends") {
        // Starts as an array so that an empty result is sent as [] and not as null.
        json data = json::array();
        // Without user_friends the call still succeeds, with an empty list and a total of 0, and
        // is recorded with that count.
        if (Has(token->scopes, "user_friends")) {
            for (const auto& id : user.friends) {
                const auto* other = FindUser(id);
                data.push_back({{"name", other->first_name + " " + other->last_name}, {"id", other->id}});
            }
        }
        Record({{"kind", "friends"}, {"user_id", user.id}, {"app_id", token->app_id}, {"count", data.size()}});
        return Json({{"data", data}, {"summary", {{"total_count", data.size()}}}});
    }
    return GraphError("Unknown path components: " + path, 2500, 404);
}

Response StandInProvider::DebugToken(const Fields& query) {
    // Only an application's own token ("id|secret") may inspect tokens.
    const auto app_token = Get(query, "access_token");
    const auto bar = app_token.find('|');
    const auto app = bar == std::string::npos ? apps_.end() : apps_.find(app_token.substr(0, bar));
    // With no bar in the token, app is end() and the first test settles it, so the secret is not
    // cut out at a meaningless position.
    if (app == apps_.end() || app->second != app_token.substr(bar + 1)) {
        return GraphError("Invalid OAuth access token - Cannot parse access token", 190);
    }
    // Looks in tokens_ directly and not through ValidToken, so that an expired token is still
    // described with its user, scopes and times; only an unknown one gets the bare answer.
    const auto it = tokens_.find(Get(query, "input_token"));
    if (it == tokens_.end()) {
        return Json({{"data",
                      {{"error", {{"code", 190}, {"message", "Invalid OAuth access token."}}},
                       {"is_valid", false},
                       {"scopes", json::array()}}}});
    }
    const Token& token = it->second;
    json data{{"app_id", token.app_id},         {"type", "USER"},
              {"application", token.app_id},    {"data_access_expires_at", token.expires_at},
              {"expires_at", token.expires_at}, {"is_valid", token.expires_at > Now()},
              {"issued_at", token.issued_at},   {"scopes", token.scopes},
              {"user_id", token.user_id}};
    // The same boundary as in ValidToken, so is_valid and the error agree with what Graph would
    // do.
    if (token.expires_at <= Now()) {
        data["error"] = {{"code", 190}, {"message", "Error validating access token: Session has expired."}, {"subcode", 463}};
    }
    return Json({{"data", data}});
}

Response StandInProvider::DialogPage(const std::string& kind, const Fields& query) {
    const auto app_id = Get(query, "app_id");
    if (const auto why = RefuseClient(app_id, Get(query, "redirect_uri")); !why.empty()) {
        return Page("Error", "<p>" + html_escape(why) + "</p>", 400);
    }
    const bool share = kind == "feed";
    const std::vector<const char*> names =
        share ? std::vector<const char*>{"app_id", "link", "name", "description", "picture", "redirect_uri"}
              : std::vector<const char*>{"app_id", "message", "data", "title", "redirect_uri"};
    std::string content = "<form method=\"post\" action=\"/dialog/" + kind + "/submit\">";
    // Puts the request's fields into the form, since DialogSubmit sees only what the form posts.
    for (const char* name : names) content += Hidden(name, Get(query, name));
    if (share) {
        content += "<p><img src=\"" + html_escape(Get(query, "picture")) + "\" alt=\"\" style=\"max-width:100%\"></p><h2>" +
                   html_escape(Get(query, "name")) + "</h2><p>" + html_escape(Get(query, "description")) + "</p><p><a href=\"" +
                   html_escape(Get(query, "link")) + "\">" + html_escape(Get(query, "link")) + "</a></p>";
        content += Button("post", "1", "Post") + Button("cancel", "1", "Cancel");
    } else {
        content += "<p>" + html_escape(Get(query, "message")) + "</p><p>Send to:</p>";
        // Every checkbox is named "to", so each ticked friend adds one more field of that name to
        // the post.
        for (const auto& user : Users()) {
            content += "<p><label><input type=\"checkbox\" name=\"to\" value=\"" + user.id + "\"> " +
                       html_escape(user.first_name) + "</label></p>";
        }
        content += Button("send", "1", "Send") + Button("cancel", "1", "Cancel");
    }
    content += "</form>";
    // Only the invite dialog uses the title from the request, with a fallback when it is empty.
    return Page(share ? "Share on the stand-in" : Get(query, "title").empty() ? "Invite friends" : Get(query, "title"), content);
}

Response StandInProvider::DialogSubmit(const std::string& kind, const std::vector<std::pair<std::string, std::string>>& form) {
    std::map<std::string, std::string> fields;
    json to = json::array();
    // Takes the field list and not a map because "to" repeats: to=10002 and to=10003 must both
    // reach the array, while fields keeps just the first.
    for (const auto& [name, value] : form) {
        if (name == "to") to.push_back(value);
        fields.emplace(name, value);
    }
    const auto redirect_uri = Get(fields, "redirect_uri");
    if (const auto why = RefuseClient(Get(fields, "app_id"), redirect_uri); !why.empty()) {
        return Page("Error", "<p>" + html_escape(why) + "</p>", 400);
    }
    if (!Get(fields, "cancel").empty()) {
        // A cancelled dialog leaves no entry in records_; the client learns of it from these
        // fields alone.
        return Redirect(redirect_uri, {{"error_code", "4201"}, {"error_message", "User canceled the Dialog flow"}});
    }
    if (kind == "feed") {
        const auto post_id = RandomId(8);
        // Keeps the shared content next to the post_id sent to the client, so a test can match the
        // two.
        Record({{"kind", "share"},
                {"app_id", Get(fields, "app_id")},
                {"link", Get(fields, "link")},
                {"name", Get(fields, "name")},
                {"description", Get(fields, "description")},
                {"picture", Get(fields, "picture")},
                {"post_id", post_id}});
        return Redirect(redirect_uri, {{"post_id", post_id}});
    }
    const auto request_id = RandomId(8);
    Record({{"kind", "apprequest"},
            {"app_id", Get(fields, "app_id")},
            {"message", Get(fields, "message")},
            {"data", Get(fields, "data")},
            {"title", Get(fields, "title")},
            {"to", to},
            {"request", request_id}});
    net::QueryFields back{{"request", request_id}};
    // Numbers the recipients from 0: two ticked friends come back as to[0]=10002 and to[1]=10003.
    // With none ticked, only the request id is returned.
    for (std::size_t i = 0; i < to.size(); ++i) back.emplace_back("to[" + std::to_string(i) + "]", to[i].get<std::string>());
    return Redirect(redirect_uri, back);
}

// For tests: a token as the token endpoint would give it, for any user, application and lifetime
// (a lifetime below 1 makes one that has already expired).
Response StandInProvider::MintToken(const Fields& form) {
    // Graph relies on this check: it uses the token's user without testing for null.
    if (!FindUser(Get(form, "user_id")) || !apps_.contains(Get(form, "app_id")))
        return GraphError("No such user or application.", 100);
    // Without expires_in, a minted token lasts as long as one from ExchangeCode.
    std::int64_t lifetime = kTokenLifetimeS;
    if (const auto text = Get(form, "expires_in"); !text.empty()) lifetime = std::stoll(text);
    const auto token = IssueToken(Get(form, "app_id"), Get(form, "user_id"), Scopes(Get(form, "scope")), lifetime);
    return Json({{"access_token", token}, {"token_type", "bearer"}, {"expires_in", lifetime}});
}

void StandInProvider::Record(json entry) { records_.push_back(std::move(entry)); }

} // namespace wickspin::idp
