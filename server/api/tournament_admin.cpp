/*
 * Turns an operator's typed words into one store operation and prints the outcome as text.
 * tournaments_command tries its verbs in turn; a branch runs only when verb, argument count and
 * ids fit, and words that fit none end in nullopt. Refusals from the store go through fail, which
 * keeps them off stdout. For a bracket, the store's view is handed to BracketPrinter, which
 * resolves names and earlier matches from that view alone, without asking the store again.
 */
#include "server/api/tournament_admin.h"

#include <ctime>
#include <iostream>

#include "server/api/admin_arguments.h"
#include "server/api/call_context.h"
#include "server/api/clock.h"
#include "server/common/terminal_text.h"
#include "server/store/tournament_text.h"

namespace wickspin::api {

namespace {

using server::terminal_safe;
using store::Stage;

// Drops the milliseconds and formats whole seconds in UTC: 1'800'000'000'000 becomes 1'800'000'000
// s and prints as "2027-01-15 08:00:00Z". A missing time prints "-", so its column stays filled.
std::string utc_time(std::optional<store::TimeMs> ms) {
    if (!ms) return "-";
    const std::time_t seconds = static_cast<std::time_t>(*ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &parts);
    return text;
}

// The bound is tested before the cast, so the value fits a 32-bit int: 1'000'000'000 passes,
// 1'000'000'001 does not. Callers answer nullopt here with nullopt of their own.
std::optional<int> edition_number(const std::string& text) {
    const auto number = parse_id(text);
    if (!number || *number > 1'000'000'000) return std::nullopt;
    return static_cast<int>(*number);
}

// Prints one edition for the operator: every line is tab-separated, every outside text escaped.
class BracketPrinter {
public:
    explicit BracketPrinter(const store::EditionView& view) : view_(view) {}

    void print(std::ostream& out) const {
        const auto& e = view_.edition;
        out << "tournament\t" << e.id << "\t" << terminal_safe(e.name) << "\tedition " << e.edition << "\t"
            << store::to_text(e.state) << "\t" << e.entries << "/" << e.capacity << " entries\tstarts "
            << terminal_safe(e.start_date) << "\n";
        out << "opened\t" << utc_time(view_.created_at_ms) << "\tclosed\t" << utc_time(view_.closed_at_ms) << "\tfinished\t"
            << utc_time(view_.finished_at_ms) << "\n";
        out << "places\n";
        for (const auto& entry : view_.entries) {
            out << "place\t" << entry.place << "\t" << entry.account_id << "\t" << terminal_safe(entry.name) << "\n";
        }
        out << "matches\n";
        for (const auto& match : view_.matches) print_match(out, match);
        // Without a champion the edition's state tells the two cases apart: a void edition will
        // have none, any other has none yet.
        if (view_.champion_id) {
            out << "champion\t" << player(*view_.champion_id) << "\n";
        } else {
            out << "champion\tnone" << (e.state == store::EditionState::voided ? " (void)" : " yet") << "\n";
        }
        // The count is printed even when it is 0, so an empty list still shows as a line of its
        // own.
        out << "refused reports\t" << view_.refused_reports.size() << "\n";
        for (const auto& report : view_.refused_reports) {
            out << "refused\t" << utc_time(report.received_at_ms) << "\t" << store::to_text(report.stage) << "\tmatch "
                << terminal_safe(report.match_ref) << "\treporter " << player(report.reporter) << "\twinner "
                << terminal_safe(report.winner_ref) << "\t" << terminal_safe(report.reason) << "\n";
        }
    }

private:
    // The computer is matched by its account id before the entries are searched. An account that
    // holds no place, such as an outsider whose report was refused, is shown by its bare id.
    std::string player(store::AccountId account) const {
        if (account == store::computer_account_id) return "1 computer";
        for (const auto& entry : view_.entries) {
            if (entry.account_id == account) return std::to_string(account) + " " + terminal_safe(entry.name);
        }
        return std::to_string(account);
    }

    // Slots count from 0 and are shown from 1, so semifinal slot 0 prints as "semifinal 1". The
    // final needs no number.
    static std::string label(store::MatchSlot slot) {
        if (slot.stage == Stage::final) return "final";
        return std::string(store::to_text(slot.stage)) + " " + std::to_string(slot.slot + 1);
    }

    // Finds the match whose winner fills this side. Semifinal slot 1, side 0 comes from league
    // slot 2 * 1 + 0 = 2, and side 1 of the final from semifinal slot 1. Answers nullptr for a
    // league match, or when the view holds no such match; otherwise the pointer lives only as long
    // as the view.
    const store::EditionMatch* feeder_of(const store::EditionMatch& match, std::size_t side) const {
        store::MatchSlot feeder;
        if (match.slot.stage == Stage::semifinal)
            feeder = {Stage::league, 2 * match.slot.slot + static_cast<int>(side)};
        else if (match.slot.stage == Stage::final)
            feeder = {Stage::semifinal, static_cast<int>(side)};
        else
            return nullptr;
        for (const auto& other : view_.matches) {
            if (other.slot == feeder) return &other;
        }
        return nullptr;
    }

    // A side with no player is still to come, or the computer's (its feeder was won by the computer,
    // or its league place stayed empty when the entries closed).
    std::string side(const store::EditionMatch& match, std::size_t index) const {
        if (const auto account = match.sides[index]) return player(*account);
        if (match.slot.stage == Stage::league) {
            return view_.edition.state == store::EditionState::open ? "(place free)" : "(empty: computer)";
        }
        // Past the league, an empty side depends on its feeder: once that is decided, a missing
        // player means the computer won it. An undecided or absent feeder leaves the side open.
        const auto* feeder = feeder_of(match, index);
        return feeder && feeder->decided ? "(computer)" : "(to come)";
    }

    void print_match(std::ostream& out, const store::EditionMatch& match) const {
        out << label(match.slot) << "\tid " << match.id << "\t" << side(match, 0) << "\tvs\t" << side(match, 1) << "\tplayed as "
            << store::to_text(match.played_as);
        if (match.computer_opponent_of) out << " (" << player(*match.computer_opponent_of) << ")";
        if (match.decided) {
            // The parentheses are needed: << binds tighter than ?:, so without them the stream
            // would become part of the condition.
            out << "\twinner " << (match.winner ? player(*match.winner) : "none") << "\tby "
                << (match.decided_by ? store::to_text(*match.decided_by) : "report");
            if (match.reported_by) out << " " << *match.reported_by;
            out << " at " << utc_time(match.decided_at_ms);
        } else {
            out << "\tno result";
        }
        out << "\n";
    }

    // A reference, so the view must outlive the printer; tournaments_command prints from a
    // temporary while its own view is still in scope.
    const store::EditionView& view_;
};

// The 1 means the command was understood but could not be done, unlike nullopt, which means the
// words fit no command.
int fail(const std::string& message) {
    std::cerr << message << "\n";
    return 1;
}

} // namespace

std::optional<int> tournaments_command(store::Store& store, const ApiSettings& settings, const std::vector<std::string>& args) {
    const std::string verb = args.size() > 1 ? args[1] : "";
    // Read once, so whatever a single command changes is handed the same time.
    const auto now = SystemClock().now_ms();
    // 0 when the third argument is not a tournament id.
    const std::int64_t tournament = args.size() > 2 ? parse_id(args[2]).value_or(0) : 0;
    if (verb == "ensure" && args.size() == 2) {
        store.ensure_tournaments(settings.default_start_date, now);
        std::cout << "tournaments present\n";
        return 0;
    }
    if (verb == "list" && args.size() == 2) {
        for (const auto& t : store.list_tournaments()) {
            std::cout << t.id << "\t" << terminal_safe(t.name) << "\tedition " << t.edition << "\t" << t.entries << "/"
                      << t.capacity << "\tstarts " << terminal_safe(t.start_date) << "\tfee " << t.entry_fees << "\t"
                      << store::to_text(t.state) << "\n";
        }
        return 0;
    }
    if (verb == "entries" && args.size() == 3 && tournament > 0) {
        for (const auto& entry : store.entries(tournament, std::nullopt)) {
            std::cout << entry.place << "\t" << entry.account_id << "\t" << terminal_safe(entry.name) << "\n";
        }
        return 0;
    }
    if (verb == "bracket" && (args.size() == 3 || args.size() == 4) && tournament > 0) {
        // A fourth argument that is no valid edition number ends the command here; passed on as
        // nullopt, it would look like no number given and show another edition than the one asked
        // for.
        const auto number = args.size() == 4 ? edition_number(args[3]) : std::nullopt;
        if (args.size() == 4 && !number) return std::nullopt;
        const auto view = store.edition_view(tournament, number);
        if (!view) return fail("no such edition");
        BracketPrinter(*view).print(std::cout);
        // Only when the operator named no edition: the store may have answered an older one than
        // the list shows. With edition 1 printed and 2 listed, the extra line points to 2.
        if (!number) {
            for (const auto& newest : store.list_tournaments()) {
                if (newest.id == tournament && newest.edition > view->edition.edition) {
                    std::cout << "newer edition\t" << newest.edition << " has no entries yet\n";
                }
            }
        }
        return 0;
    }
    if (verb == "open" && (args.size() == 3 || args.size() == 4) && tournament > 0) {
        // Players are shown the start date: it holds no control characters, like a name.
        if (args.size() == 4) {
            // Checked before the store is called, so a refused date changes nothing; the refusal's
            // own value becomes the command's answer.
            if (const auto refused = refuse_argument("The start date", args[3], server::TextRule::name)) return refused;
        }
        // Opening can also end an earlier edition, and the store tells which way. Those lines come
        // before the new edition's, and neither appears if the earlier one simply plays on.
        const auto opening = store.open_edition(tournament, args.size() == 4 ? args[3] : settings.default_start_date, now);
        if (!opening.edition) return fail("no such tournament (run: admin tournaments ensure)");
        if (opening.closed) std::cout << "tournament " << tournament << " edition " << *opening.closed << " closed\n";
        if (opening.voided) std::cout << "tournament " << tournament << " edition " << *opening.voided << " void\n";
        std::cout << "tournament " << tournament << " edition " << *opening.edition << " open\n";
        return 0;
    }
    if (verb == "close" && args.size() == 3 && tournament > 0) {
        const auto change = store.close_edition(tournament, now);
        if (!change.done) return fail(change.refusal);
        std::cout << "tournament " << tournament << " edition " << change.edition << " closed\n";
        return 0;
    }
    if (verb == "void" && args.size() == 4 && tournament > 0) {
        const auto number = edition_number(args[3]);
        if (!number) return std::nullopt;
        const auto change = store.void_edition(tournament, *number, now);
        if (!change.done) return fail(change.refusal);
        std::cout << "tournament " << tournament << " edition " << change.edition << " void\n";
        return 0;
    }
    // Here the third argument is a match id, so the tournament value read from it above plays no
    // part, and both ids are checked in this branch instead.
    if (verb == "decide" && args.size() == 4) {
        const auto match = parse_id(args[2]);
        const auto winner = parse_id(args[3]);
        if (!match || !winner) return std::nullopt;
        const auto outcome = store.decide_match(*match, *winner, now);
        if (outcome != store::PlayOutcome::accepted) return fail("not decided: " + std::string(store::to_text(outcome)));
        std::cout << "match " << *match << " winner " << *winner << "\n";
        return 0;
    }
    return std::nullopt;
}

} // namespace wickspin::api
