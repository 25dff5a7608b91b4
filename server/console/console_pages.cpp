/*
 * Builds the console's HTML documents as strings, from records the caller has already fetched;
 * nothing here reads the store or calls a relay. A page function assembles its body, and page()
 * wraps it in the document head, the navigation, the sign-out form and an optional notice; the
 * sign-in page has no operator yet and builds its own frame. Buttons that change something go
 * through post_form(), which puts the session's form token in a hidden field for the router to
 * compare. Bodies and form fields are passed around as finished markup, so each value has to be
 * escaped with html() where it is put in.
 */
#include "server/console/console_pages.h"

#include <array>

#include "server/api/utc_time.h"
#include "server/console/html_text.h"
#include "server/store/tournament_text.h"

namespace wickspin::console {

namespace {

// One link of the header's navigation: `name` is matched against PageFrame::section, while `path`
// and `label` are what the browser gets.
struct Section {
    const char* name;
    const char* path;
    const char* label;
};
// The names must equal the strings the router passes to Signed::frame(), or the current section is
// not marked. The relay section is named "relays" but labelled "Rooms".
constexpr std::array sections{Section{"accounts", "/accounts", "Accounts"}, Section{"tournaments", "/tournaments", "Tournaments"},
                              Section{"relays", "/relays", "Rooms"}, Section{"audit", "/audit", "Audit log"}};

// The title arrives as plain text and is escaped here, so callers must not escape it first: "A &
// B" would then show as "A &amp; B".
std::string head(const std::string& title) {
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           html(title) +
           " · Wickspin console</title><link rel=\"stylesheet\" href=\"/console.css\">"
           "<script src=\"/console.js\" defer></script></head>\n";
}

// An empty text yields no markup at all, which is how a page without a notice is made. A refused
// notice gets both classes, "notice refused", so the stylesheet can tell the two kinds apart.
std::string notice_html(const Notice& notice) {
    if (notice.text.empty()) return {};
    return std::string("<p class=\"notice") + (notice.refused ? " refused" : "") + "\" role=\"status\">" + html(notice.text) +
           "</p>\n";
}

// A form that posts to `action` with the page's token, its fields and a button.
std::string post_form(const std::string& form_token, const std::string& action, const std::string& fields,
                      const std::string& button, const std::string& css_class = "inline") {
    // `action` and `button` are escaped here, but `fields` and `css_class` go in as they are:
    // callers pass finished markup for the fields and must escape any value inside it, as hidden()
    // does.
    return "<form method=\"post\" action=\"" + html(action) + "\" class=\"" + css_class + "\">" + form_token_field(form_token) +
           fields + "<button type=\"submit\">" + html(button) + "</button></form>";
}

// Both parts are escaped because values such as a room's name come from outside; a quote in one
// would otherwise end the attribute early.
std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + html(name) + "\" value=\"" + html(value) + "\">";
}

// The word serves both as the visible text and as the CSS class of its cell, so changing it also
// changes which style rule applies.
std::string state_of(const store::Account& account) { return account.disabled ? "disabled" : "active"; }

} // namespace

// The field's name, "csrf", is the one the router reads back in sign_in() and handle(); the three
// places must agree.
std::string form_token_field(const std::string& form_token) { return hidden("csrf", form_token); }

// `title` is plain text and is escaped for the head and again for the heading, while `body` is
// inserted untouched and must already be valid, escaped markup.
std::string page(const PageFrame& frame, const std::string& title, const std::string& body, const Notice& notice) {
    std::string out = head(title) + "<body><header><a class=\"brand\" href=\"/accounts\">Wickspin console</a><nav>";
    for (const auto& section : sections) {
        // The section is compared by content, since one side is a std::string. An empty section,
        // as the router gives for its "Not found" page, marks no link.
        out += std::string("<a href=\"") + section.path + "\"" + (frame.section == section.name ? " aria-current=\"page\"" : "") +
               ">" + section.label + "</a>";
    }
    // Signing out is a form and not a link because the router handles /logout only as a POST,
    // after checking the token this form carries.
    out += "</nav><form method=\"post\" action=\"/logout\" class=\"sign-out\">" + form_token_field(frame.form_token) +
           "<span class=\"who\">" + html(frame.operator_name) +
           "</span><button type=\"submit\">Sign out</button></form></header>\n";
    out += "<main><h1>" + html(title) + "</h1>\n" + notice_html(notice) + body + "</main></body></html>\n";
    return out;
}

// `form_token` here is the value of the sign-in cookie, not one made from a session, because
// nobody is signed in yet. The form posts to /login, the path that cookie is limited to.
std::string sign_in_page(const std::string& form_token, const std::string& problem) {
    std::string out = head("Sign in") + "<body class=\"sign-in\"><main><h1>Wickspin console</h1>\n";
    // The notice is marked as refused even on a first visit; with an empty problem nothing is
    // drawn, so the mark does not matter.
    out += notice_html({problem, true});
    out += "<form method=\"post\" action=\"/login\" class=\"stacked\">" + form_token_field(form_token) +
           "<label>Operator <input name=\"name\" autocomplete=\"username\" required autofocus></label>"
           "<label>Password <input name=\"password\" type=\"password\" autocomplete=\"current-password\" required></label>"
           "<button type=\"submit\">Sign in</button></form>\n"
           "<p class=\"hint\">Operators are added on the server: <code>wickspin-server admin operators add NAME</code>.</p>"
           "</main></body></html>\n";
    return out;
}

// The search is a GET form, so the query ends up in the address and a result can be reloaded. The
// query is also written back into the box, escaped for the attribute.
std::string accounts_page(const PageFrame& frame, const std::string& query, const std::vector<store::Account>& accounts) {
    std::string body = "<form method=\"get\" action=\"/accounts\" class=\"search\"><label>Name, e-mail or id "
                       "<input type=\"search\" name=\"q\" value=\"" +
                       html(query) + "\" autofocus></label><button type=\"submit\">Search</button></form>\n";
    // The number counts the rows handed in, not the accounts in the store; the router asks for 50.
    // One account and no query gives "1 account, newest first"; three and a query give "3 accounts
    // found".
    body += std::string("<p class=\"count\">") + std::to_string(accounts.size()) + " account" +
            (accounts.size() == 1 ? "" : "s") + (query.empty() ? ", newest first" : " found") + "</p>\n";
    body += "<table class=\"accounts\"><thead><tr><th>Id</th><th>Name</th><th>E-mail</th><th>Sign-in</th><th>Wallet</th>"
            "<th>State</th></tr></thead><tbody>\n";
    for (const auto& account : accounts) {
        // The id is a number, so the link needs no escaping, unlike the name and e-mail beside it.
        const auto link = "/accounts/" + std::to_string(account.id);
        body += "<tr><td><a href=\"" + link + "\">" + std::to_string(account.id) + "</a></td><td><a href=\"" + link + "\">" +
                html(account.name) + "</a></td><td>" + html(account.email) + "</td><td>" + html(account.login_type) +
                "</td><td class=\"number\">" + std::to_string(account.wallet_coins) + "</td><td class=\"" + state_of(account) +
                "\">" + state_of(account) + "</td></tr>\n";
    }
    return page(frame, "Accounts", body + "</tbody></table>\n");
}

// Used for the plain view and also to answer a grant with bad input, where `notice` tells what was
// wrong.
std::string account_page(const PageFrame& frame, const store::Account& account, const std::vector<store::WalletEntry>& ledger,
                         const Notice& notice) {
    // The forms below append an action to this path, for example "/accounts/7/disable"; the router
    // takes it apart again into the id and the action.
    const auto base = "/accounts/" + std::to_string(account.id);
    std::string body = "<dl class=\"facts\"><dt>Id</dt><dd>" + std::to_string(account.id) + "</dd><dt>Name</dt><dd>" +
                       html(account.name) + "</dd><dt>E-mail</dt><dd>" + html(account.email) + "</dd><dt>Sign-in</dt><dd>" +
                       html(account.login_type) + "</dd><dt>Made</dt><dd>" + api::rfc3339_utc(account.created_at_ms) +
                       "</dd><dt>Wallet</dt><dd class=\"wallet\">" + std::to_string(account.wallet_coins) +
                       " coins</dd><dt>State</dt><dd class=\"" + state_of(account) + "\">" + state_of(account) + "</dd></dl>\n";
    body += "<section class=\"actions\"><h2>Actions</h2>";
    // Only the button that changes the present state is offered. The last word of each path must
    // be an action that account_action() knows.
    body += account.disabled ? post_form(frame.form_token, base + "/enable", "", "Enable the account")
                             : post_form(frame.form_token, base + "/disable", "", "Disable the account");
    body += post_form(frame.form_token, base + "/end_sessions", "", "End its sessions and devices");
    // Lock-outs are lifted by e-mail address, so an account without one gets no button.
    if (!account.email.empty()) body += post_form(frame.form_token, base + "/lift_lockout", "", "Lift its lock-outs");
    // The limits in these fields only help the operator while typing; account_action() checks the
    // coins and the reason again. A negative number is allowed and takes coins away.
    body += post_form(frame.form_token, base + "/grant",
                      "<label>Coins <input name=\"coins\" type=\"number\" required step=\"1\"></label>"
                      "<label>Reason <input name=\"reason\" required maxlength=\"200\"></label>",
                      "Grant", "grant");
    // The 50 in this text repeats the count the router passes to wallet_history(), in get() and in
    // account_action(); change them together.
    body += "</section>\n<section><h2>Wallet ledger</h2><p class=\"hint\">The newest 50 rows, oldest first.</p>"
            "<table class=\"ledger\"><thead><tr><th>Time (UTC)</th><th>Change</th><th>Balance</th><th>Reason</th>"
            "<th>Reference</th><th>Detail</th></tr></thead><tbody>\n";
    for (const auto& entry : ledger) {
        // std::to_string writes the minus of a negative change but no plus, so that is added: 250
        // shows as "+250", -40 as "-40" and 0 as "0".
        body += "<tr><td>" + api::rfc3339_utc(entry.at_ms) + "</td><td class=\"number\">" + (entry.change > 0 ? "+" : "") +
                std::to_string(entry.change) + "</td><td class=\"number\">" + std::to_string(entry.balance) + "</td><td>" +
                html(entry.reason) + "</td><td>" + html(entry.reference) + "</td><td>" + html(entry.detail) + "</td></tr>\n";
    }
    // The name goes into the title unescaped because page() escapes titles.
    return page(frame, "Account " + std::to_string(account.id) + ": " + account.name, body + "</tbody></table></section>\n",
                notice);
}

// Entries are shown against capacity, such as "5/8". Rows keep the order of the vector.
std::string tournaments_page(const PageFrame& frame, const std::vector<store::TournamentSummary>& tournaments) {
    std::string body = "<table class=\"tournaments\"><thead><tr><th>Tournament</th><th>Edition</th><th>State</th><th>Entries</th>"
                       "<th>Starts</th><th></th></tr></thead><tbody>\n";
    for (const auto& tournament : tournaments) {
        // The link names no edition, and in that case the router shows the newest one.
        const auto link = "/tournaments/" + std::to_string(tournament.id);
        body += "<tr><td>" + html(tournament.name) + "</td><td class=\"number\">" + std::to_string(tournament.edition) +
                "</td><td>" + std::string(store::to_text(tournament.state)) + "</td><td class=\"number\">" +
                std::to_string(tournament.entries) + "/" + std::to_string(tournament.capacity) + "</td><td>" +
                html(tournament.start_date) + "</td><td><a href=\"" + link + "\">Bracket</a></td></tr>\n";
    }
    return page(frame, "Tournaments", body + "</tbody></table>\n");
}

// Draws one section per relay node, with a table of its rooms and the forms to close a room or
// remove a player. A node that did not answer still gets a section, so its place in the list stays
// visible.
std::string relays_page(const PageFrame& frame, const std::vector<RelayNodeRooms>& nodes, const Notice& notice) {
    std::string body = "<p class=\"hint\">The counts follow each node live; the rooms are as they were when the page was "
                       "made. <span id=\"live-state\"></span></p>\n";
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        const auto& node = nodes[index];
        // A node is known to the browser by its position in the list. The forms send this number
        // back and relay_action() uses it as an index into the relays' URLs, so both lists must
        // keep the same order.
        const auto id = std::to_string(index);
        body += "<section class=\"relay-node\" data-node=\"" + id + "\"><h2>";
        // Without an answer there are no counts or rooms to read: the error is shown, the section
        // is closed here and the rest of the loop is skipped.
        if (!node.rooms) {
            body += html(node.url) + "</h2><p class=\"notice refused\">Unreachable: " + html(node.error) + "</p></section>\n";
            continue;
        }
        // The answer is JSON from another process, so fields are read with value() and a default.
        // A missing field takes the default; one of the wrong type throws, and the router then
        // answers with its 500 page.
        const auto& answer = *node.rooms;
        body += html(answer.value("node", std::string())) + " <small>" + html(node.url) +
                "</small></h2><p class=\"counts\"><span class=\"connections\">" + std::to_string(answer.value("connections", 0)) +
                "</span> connections, <span class=\"rooms\">" + std::to_string(answer.value("room_count", 0)) +
                "</span> rooms</p>\n";
        body += "<table class=\"rooms\"><thead><tr><th>Room</th><th>State</th><th>Players</th><th></th></tr></thead><tbody>\n";
        for (const auto& room : answer.value("rooms", nlohmann::json::array())) {
            const auto name = room.value("name", std::string());
            // The defaults decide how an incomplete room looks: closed, not started, visible. A
            // full example is "open, match started, invisible".
            std::string state = room.value("open", false) ? "open" : "closed";
            if (room.value("match_started", false)) state += ", match started";
            if (!room.value("visible", true)) state += ", invisible";
            std::string players = "<ul class=\"players\">";
            for (const auto& player : room.value("players", nlohmann::json::array())) {
                // The actor number identifies the player within the room; it is shown and also
                // sent back by the "Remove" form, together with node and room.
                const auto actor = std::to_string(player.value("actor", 0));
                // An empty or missing user id means a guest. Each player has a form of their own,
                // so the message typed belongs to that one player.
                players +=
                    "<li><span class=\"player\">" + html(player.value("nickname", std::string())) + "</span> <small>actor " +
                    actor +
                    (player.value("user_id", std::string()).empty() ? ", guest"
                                                                    : ", user " + html(player.value("user_id", std::string()))) +
                    (player.value("inactive", false) ? ", inactive" : "") + "</small>" +
                    post_form(frame.form_token, "/relays/remove_player",
                              hidden("node", id) + hidden("room", name) + hidden("actor", actor) +
                                  "<input name=\"message\" placeholder=\"Message to the player\" required maxlength=\"300\">",
                              "Remove") +
                    "</li>";
            }
            players += "</ul>";
            // The room's name is escaped for display here and separately by hidden() for the form;
            // the browser undoes that, so the relay receives the name as it reported it.
            body += "<tr><td class=\"room-name\">" + html(name) + "</td><td>" + html(state) + "</td><td>" + players +
                    "</td><td>" +
                    post_form(frame.form_token, "/relays/close_room",
                              hidden("node", id) + hidden("room", name) +
                                  "<input name=\"message\" placeholder=\"Message to its players\" required maxlength=\"300\">",
                              "Close the room") +
                    "</td></tr>\n";
        }
        body += "</tbody></table></section>\n";
    }
    // Tells an empty configuration apart from nodes that are listed but cannot be reached, which
    // get their own sections above.
    if (nodes.empty()) body += "<p>No relay node is known: list them in <code>[console] relays</code>.</p>\n";
    return page(frame, "Rooms", body, notice);
}

// The entries are drawn in the order given, so the "newest first" of the text depends on what
// audit_log() returns.
std::string audit_page(const PageFrame& frame, const std::vector<store::AuditEntry>& entries) {
    std::string body = "<p class=\"hint\">Every action of an operator, newest first.</p><table class=\"audit\"><thead><tr>"
                       "<th>Time (UTC)</th><th>Operator</th><th>Action</th><th>On</th><th>Detail</th></tr></thead><tbody>\n";
    for (const auto& entry : entries) {
        body += "<tr><td>" + api::rfc3339_utc(entry.at_ms) + "</td><td>" + html(entry.operator_name) + "</td><td>" +
                html(entry.action) + "</td><td>" + html(entry.target) + "</td><td>" + html(entry.detail) + "</td></tr>\n";
    }
    return page(frame, "Audit log", body + "</tbody></table>\n");
}

} // namespace wickspin::console
