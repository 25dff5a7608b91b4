// The bracket drawing of one edition: a column per stage, each match a box with its two sides and
// its winner marked, so an operator sees at a glance how far the edition has come.
#include <algorithm>

#include "server/api/utc_time.h"
#include "server/console/console_pages.h"
#include "server/console/html_text.h"
#include "server/store/tournament_text.h"

namespace wickspin::console {

namespace {

using store::Stage;

// Turns one edition into nested HTML: draw lays out the columns, round filters the matches of one
// stage into a column, and box renders each match. Names come out of name_of as stored, and its
// callers pass them through html().
class BracketDrawing {
public:
    explicit BracketDrawing(const store::EditionView& view) : view_(view) {}

    std::string draw() const {
        std::string out = "<div class=\"bracket\">";
        out += round("League", Stage::league);
        out += round("Semifinals", Stage::semifinal);
        out += round("Final", Stage::final);
        // The champion column copies the round, slots, match and side nesting of the others
        // without a real match behind it, so it has no data-match. The four closing tags end those
        // four levels; the one at the return ends the bracket.
        out += "<div class=\"round champion\"><h3>Champion</h3><div class=\"slots\"><div class=\"match\"><div class=\"side" +
               std::string(view_.champion_id ? " winner" : "") + "\">" +
               (view_.champion_id ? html(name_of(*view_.champion_id)) : std::string("(to come)")) + "</div></div></div></div>";
        return out + "</div>\n";
    }

private:
    std::string round(const char* title, Stage stage) const {
        std::string out = std::string("<div class=\"round\" data-stage=\"") + std::string(store::to_text(stage)) + "\"><h3>" +
                          title + "</h3><div class=\"slots\">";
        // Matches keep the order they have in the view. A stage with none still gets its column
        // and heading.
        for (const auto& match : view_.matches) {
            if (match.slot.stage == stage) out += box(match);
        }
        return out + "</div></div>";
    }

    std::string box(const store::EditionMatch& match) const {
        std::string out = std::string("<div class=\"match") + (match.decided ? " decided" : "") + "\" data-match=\"" +
                          std::to_string(match.id) + "\">";
        for (std::size_t side = 0; side < 2; ++side) {
            const auto& player = match.sides[side];
            // The `player` test keeps a side without an account from being marked as the winner.
            const bool won = match.decided && player && match.winner == player;
            std::string label = player ? name_of(*player) : "(to come)";
            // An empty side means two things: "Computer" when the match was played as the
            // computer, otherwise a player still to be determined.
            if (!player && match.played_as == store::PlayedAs::computer) label = "Computer";
            out += std::string("<div class=\"side") + (won ? " winner" : "") + "\">" + html(label) + "</div>";
        }
        // A computer opponent shown on an empty side cannot carry the winner mark, so its win gets
        // a line of its own. If player 12 beats the computer in match 7, 12's side is marked; if
        // the computer wins, this third line appears instead.
        if (match.decided && match.winner == store::computer_account_id) {
            out += "<div class=\"side winner\">Computer won</div>";
        }
        // The later parts are added only when set, so an open match with neither reads just "match
        // 7".
        out += "<div class=\"how\">match " + std::to_string(match.id);
        if (match.decided_by) out += " · " + std::string(store::to_text(*match.decided_by));
        if (match.decided_at_ms) out += " · " + api::rfc3339_utc(*match.decided_at_ms);
        return out + "</div></div>";
    }

    std::string name_of(store::AccountId account) const {
        if (account == store::computer_account_id) return "Computer";
        const auto entry = std::find_if(view_.entries.begin(), view_.entries.end(),
                                        [account](const store::Entry& e) { return e.account_id == account; });
        // An account missing from the entries still gets a label, such as "account 42".
        return entry == view_.entries.end() ? "account " + std::to_string(account) : entry->name;
    }

    // A reference, not a copy: the view must outlive the drawing.
    const store::EditionView& view_;
};

} // namespace

// Assembles the body in page order, from the facts line and edition links through the bracket and
// places to the refused reports, then hands it to page() with the frame.
std::string bracket_page(const PageFrame& frame, const store::EditionView& view, int newest) {
    const auto& edition = view.edition;
    std::string body = "<p class=\"facts-line\">Edition " + std::to_string(edition.edition) + " · " +
                       std::string(store::to_text(edition.state)) + " · " + std::to_string(edition.entries) + "/" +
                       std::to_string(edition.capacity) + " places · starts " + html(edition.start_date) + " · opened " +
                       api::rfc3339_utc(view.created_at_ms) + "</p>\n<nav class=\"editions\">Editions:";
    // Links at most the ten newest editions: newest 12 gives 3 to 12, newest 4 gives 1 to 4, and 0
    // gives none. An edition older than that range can still be shown, but then no link is marked
    // as the current page.
    for (int number = std::max(1, newest - 9); number <= newest; ++number) {
        body += " <a href=\"/tournaments/" + std::to_string(edition.id) + "?edition=" + std::to_string(number) + "\"" +
                (number == edition.edition ? " aria-current=\"page\"" : "") + ">" + std::to_string(number) + "</a>";
    }
    body += "</nav>\n" + BracketDrawing(view).draw();
    body += "<section><h2>Places</h2><ol class=\"places\">";
    for (const auto& entry : view.entries)
        body += "<li value=\"" + std::to_string(entry.place + 1) + "\">" + html(entry.name) + "</li>";
    body += "</ol></section>\n<section><h2>Refused reports</h2>";
    if (view.refused_reports.empty()) body += "<p>None.</p>";
    if (!view.refused_reports.empty()) {
        body += "<table class=\"refused\"><thead><tr><th>Time (UTC)</th><th>Stage</th><th>Match</th><th>Reporter</th>"
                "<th>Winner sent</th><th>Reason</th></tr></thead><tbody>";
        for (const auto& report : view.refused_reports) {
            // The match, winner and reason are stored text and go through html(); the reporter is
            // shown as a bare account number, with no name looked up.
            body += "<tr><td>" + api::rfc3339_utc(report.received_at_ms) + "</td><td>" +
                    std::string(store::to_text(report.stage)) + "</td><td>" + html(report.match_ref) + "</td><td>" +
                    std::to_string(report.reporter) + "</td><td>" + html(report.winner_ref) + "</td><td>" + html(report.reason) +
                    "</td></tr>";
        }
        body += "</tbody></table>";
    }
    // The closing tag ends the "Refused reports" section, whether it holds "None." or the table.
    return page(frame, edition.name + ", edition " + std::to_string(edition.edition), body + "</section>\n");
}

} // namespace wickspin::console
