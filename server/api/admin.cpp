// `wickspin-server admin ...`: operator commands that work on the backend's storage directly.
#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "server/api/account_service.h"
#include "server/api/admin_arguments.h"
#include "server/api/api_role.h"
#include "server/api/api_settings.h"
#include "server/api/call_context.h"
#include "server/api/clock.h"
#include "server/api/database_admin.h"
#include "server/api/operator_admin.h"
#include "server/api/tournament_admin.h"
#include "server/api/utc_time.h"
#include "server/common/terminal_text.h"
#include "server/store/open_store.h"

namespace wickspin::api {

namespace {

// Carries out an operator's command line against the store and answers the process's exit code: 0
// for done, 1 for refused or failed, 2 for bad input. run_admin checks the group name in args[0],
// reads the settings and opens the store, then hands the whole argument list to that group's
// function. The function picks a verb by args[1] and mostly by the exact argument count, so a
// command that matches no branch ends in the usage text. Results go to stdout and refusals to
// stderr, and text that came from outside is escaped before it is printed.
constexpr const char* help_text = R"(usage: wickspin-server [--config FILE] admin COMMAND [ARGS]

  accounts list [LIMIT [OFFSET]]     list accounts (id, type, wallet, state, name, e-mail)
  accounts show ID|EMAIL             show one account, and the rows of its sessions, remembered
                                     devices and reset links
  accounts disable ID                disable an account and end its sessions and devices
  accounts enable ID                 enable a disabled account
  accounts logout ID                 end every session and remembered device of an account
  wallet history ID [LIMIT]          an account's newest wallet ledger rows (50), oldest first:
                                     time, change, balance, reason, reference, detail
  wallet grant ID COINS NOTE         add COINS (negative: take; not 0) with a note; refused below zero
  wallet set ID COINS                set an account's coin wallet (a grant of the difference)
  tournaments ensure                 make sure "Asia Cup" (1) and "Champion League" (2) exist
  tournaments list                   list the newest edition of each tournament
  tournaments entries ID             show the entries of tournament ID's newest edition
  tournaments bracket ID [EDITION]   show an edition (the newest joined by default): places, matches and
                                     their players and winners, the champion, refused reports
  tournaments open ID [START_DATE]   open a new edition of tournament ID; one still taking entries
                                     is closed first (voided when nobody joined it)
  tournaments close ID               end the entries of tournament ID's open edition: it is played
                                     with the places taken, empty places' opponents play the computer
  tournaments void ID EDITION        annul an unfinished edition: its results no longer count and its
                                     players may join the next one
  tournaments decide MATCH WINNER    record the result of a match that has none (WINNER 1: the computer)
  operators add NAME                 add an operator of the console ([console] in the config); the
                                     password is read from the terminal or one line of stdin
  operators list                     the operators' names
  db status                          the database's schema version beside this build's
  db migrate                         apply the migrations this build has and the database lacks
  db backup FILE                     copy the SQLite database to the new FILE while the server runs
                                     (PostgreSQL: pg_dump)
  help                               this text

Every command opens only a database that is there: the server makes it at its first start.
)";

// The caller picks stream and code: help and an empty command line print to stdout (codes 0 and
// 2), a mistaken command prints to stderr with 2.
int usage(std::ostream& out, int code) {
    out << help_text;
    return code;
}

// One account is one line of six tab-separated columns. Escaping the name and the e-mail keeps
// that so, since a tab or newline inside them would otherwise add a column or a line.
void print_account(const store::Account& account) {
    std::cout << account.id << "\t" << account.login_type << "\t" << account.wallet_coins << "\t"
              << (account.disabled ? "disabled" : "active") << "\t" << server::terminal_safe(account.name) << "\t"
              << server::terminal_safe(account.email) << "\n";
}

// Answers nullopt both for a missing argument and for one that is no number, so a caller that must
// tell them apart checks args.size() first, as the wallet history does. "0" is answered here
// without asking parse_id.
std::optional<std::int64_t> number_arg(const std::vector<std::string>& args, std::size_t index) {
    if (index >= args.size()) return std::nullopt;
    if (args[index] == "0") return 0;
    return parse_id(args[index]);
}

int accounts_command(store::Store& store, const std::vector<std::string>& args) {
    // A missing verb becomes "", which matches no branch and so reaches the usage text at the end.
    const std::string verb = args.size() > 1 ? args[1] : "";
    if (verb == "list") {
        // "accounts list" asks the store for 100 accounts from offset 0; "accounts list 20 40"
        // asks for 20 from offset 40.
        const auto limit = number_arg(args, 2).value_or(100);
        const auto offset = number_arg(args, 3).value_or(0);
        for (const auto& account : store.list_accounts(static_cast<int>(limit), static_cast<int>(offset))) {
            print_account(account);
        }
        return 0;
    }
    if (verb == "show" && args.size() == 3) {
        if (const auto refused = refuse_argument("The id or e-mail address", args[2], server::TextRule::any)) return *refused;
        const auto id = parse_id(args[2]);
        const auto account = id ? store.find_account(*id) : store.find_account_by_email_key(email_key(args[2]));
        if (!account) {
            std::cerr << "no such account\n";
            return 1;
        }
        print_account(*account);
        const auto rows = store.session_rows(account->id);
        std::cout << "sessions\t" << rows.sessions << "\tdevices\t" << rows.devices << "\treset links\t" << rows.resets << "\n";
        return 0;
    }
    if (verb == "logout" && args.size() == 3) {
        const auto id = parse_id(args[2]);
        // The account is looked up first because the call below answers only a count, and a count
        // of 0 could not tell an unknown id from an account with nothing open.
        if (!id || !store.find_account(*id)) {
            std::cerr << "no such account\n";
            return 1;
        }
        std::cout << "account " << *id << ": " << store.end_account_sessions(*id) << " sessions and devices ended\n";
        return 0;
    }
    if ((verb == "disable" || verb == "enable") && args.size() == 3) {
        const auto id = parse_id(args[2]);
        // The update's own answer tells whether the account exists, so no lookup comes before it.
        if (!id || !store.set_disabled(*id, verb == "disable")) {
            std::cerr << "no such account\n";
            return 1;
        }
        std::cout << "account " << *id << " " << verb << "d\n";
        return 0;
    }
    return usage(std::cerr, 2);
}

// Coins an operator may grant or set at once: far beyond any game amount, far below overflow.
constexpr std::int64_t max_operator_coins = 1'000'000'000'000;

// COINS of a grant (a change: negative takes, 0 changes nothing) or of a set (a balance from 0);
// nullopt, with the reason printed, for anything else.
std::optional<std::int64_t> coins_arg(const std::string& text, bool grant) {
    // A minus counts as a sign only in a grant. In a set, "-5" goes to parse_id whole and is
    // refused; in a grant, "--5" loses one minus and is refused for the one left.
    const bool negative = grant && text.starts_with('-');
    const auto magnitude = text == "0" ? std::optional<std::int64_t>(0) : parse_id(negative ? text.substr(1) : text);
    // Checking the magnitude lets one bound serve both directions: "-250" gives magnitude 250,
    // passes, and comes back as -250. A magnitude of 0 passes only for a set, where it empties the
    // wallet.
    if (magnitude && *magnitude <= max_operator_coins && !(grant && *magnitude == 0)) return negative ? -*magnitude : *magnitude;
    const auto most = std::to_string(max_operator_coins);
    std::cerr << "COINS must be a whole number " << (grant ? "from -" + most + " to " + most + ", not 0" : "from 0 to " + most)
              << " (given: " << server::terminal_safe(text) << ")\n";
    return std::nullopt;
}

// Answers the exit code of a grant or a set, with its message.
int report_change(store::AccountId id, const store::WalletChange& change) {
    // change.balance is the wallet after the change when it was applied, and the unchanged wallet
    // when it was refused: 250 granted on 1000 prints 1250 (change 250). Outcomes that break out
    // of the switch share the message below it.
    switch (change.outcome) {
    case store::WalletOutcome::applied:
    case store::WalletOutcome::already_applied:
        std::cout << "account " << id << " wallet " << change.balance << " (change " << change.change << ")\n";
        return 0;
    case store::WalletOutcome::below_zero:
        std::cerr << "refused: the wallet of account " << id << " holds " << change.balance
                  << " coins and may not go below zero\n";
        return 1;
    case store::WalletOutcome::no_account:
    case store::WalletOutcome::called_off: // only a match stake answers it
        break;
    }
    std::cerr << "no such account (the computer opponent has no wallet)\n";
    return 1;
}

int wallet_command(store::Store& store, const std::vector<std::string>& args) {
    const auto parsed_id = args.size() > 2 ? parse_id(args[2]) : std::nullopt;
    // Past this line args has at least three entries, which is what makes reading args[1] below
    // valid.
    if (!parsed_id) return usage(std::cerr, 2);
    const store::AccountId id = *parsed_id;
    const std::string& verb = args[1];
    const auto now = SystemClock().now_ms();
    if (verb == "history" && (args.size() == 3 || args.size() == 4)) {
        // Without LIMIT 50 rows are asked for. A LIMIT that is given but unreadable is bad input
        // here, not a reason to use the default, and the upper bound keeps the later cast to int
        // in range.
        const auto limit = args.size() == 4 ? number_arg(args, 3) : std::optional<std::int64_t>(50);
        if (!limit || *limit > 100'000) return usage(std::cerr, 2);
        // An unknown id must exit with 1, and an empty list of rows would not show the difference.
        if (!store.find_account(id)) {
            std::cerr << "no such account\n";
            return 1;
        }
        for (const auto& entry : store.wallet_history(id, static_cast<int>(*limit))) {
            // Only a gain needs its sign added, as a negative number prints its own: +250, -250.
            std::cout << rfc3339_utc(entry.at_ms) << "\t" << (entry.change > 0 ? "+" : "") << entry.change << "\t"
                      << entry.balance << "\t" << server::terminal_safe(entry.reason) << "\t"
                      << server::terminal_safe(entry.reference) << "\t" << server::terminal_safe(entry.detail) << "\n";
        }
        return 0;
    }
    if (verb == "grant" && args.size() == 5) {
        const auto coins = coins_arg(args[3], true);
        // coins_arg has already printed the reason, so only the exit code is left to give.
        if (!coins) return 2;
        if (args[4].empty()) {
            std::cerr << "NOTE must say why (it is kept in the ledger)\n";
            return 2;
        }
        // The amount and the note are both checked before the store is called, so a refused
        // command leaves no ledger row.
        if (const auto refused = refuse_argument("The note", args[4], server::TextRule::any)) return *refused;
        return report_change(id, store.grant(id, *coins, args[4], now));
    }
    if (verb == "set" && args.size() == 4) {
        const auto coins = coins_arg(args[3], false);
        if (!coins) return 2;
        // The ledger keeps the difference, not the target: setting a wallet of 1000 to 400 writes
        // a change of -600, with this fixed text where a grant has the operator's note.
        return report_change(id, store.set_wallet(id, *coins, "set by operator", now));
    }
    return usage(std::cerr, 2);
}

} // namespace

int run_admin(const server::ServerConfig& config, const std::vector<std::string>& args) {
    // The empty check must come first, since args[0] is read right after it. Help is answered
    // before the settings are read, so it needs neither a valid config nor a database.
    if (args.empty() || args[0] == "help" || args[0] == "--help") return usage(std::cout, args.empty() ? 2 : 0);
    // This list and the branches below must agree: tournaments_command is called without a test of
    // the name, so a group added only here would land there.
    constexpr std::array commands{"accounts", "wallet", "tournaments", "operators", "db"};
    if (std::find(commands.begin(), commands.end(), args[0]) == commands.end()) return usage(std::cerr, 2);
    try {
        const auto settings = read_api_settings(config);
        // The db commands get the settings alone and run before the store is opened.
        if (args[0] == "db") {
            if (const auto code = database_command(settings, args)) return *code;
            return usage(std::cerr, 2);
        }
        // existing_database makes a missing database an error, so a mistyped path does not leave a
        // new, empty one behind.
        const auto store = store::open_store({settings.database_url, settings.sqlite_path(), 1}, store::existing_database);
        if (args[0] == "accounts") return accounts_command(*store, args);
        if (args[0] == "wallet") return wallet_command(*store, args);
        if (args[0] == "operators") {
            // nullopt means that the function did not recognise the verb or its arguments; the
            // usage text is then printed here.
            if (const auto code = operators_command(*store, settings, args)) return *code;
            return usage(std::cerr, 2);
        }
        if (const auto code = tournaments_command(*store, settings, args)) return *code;
        return usage(std::cerr, 2);
    } catch (const std::exception& error) {
        // Exceptions from reading the settings, opening the store or running the command end here,
        // as one line and exit code 1.
        std::cerr << "admin: " << error.what() << "\n";
        return 1;
    }
}

} // namespace wickspin::api
