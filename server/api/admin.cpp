// `wickspin-server admin ...`: operator commands that work on the backend's storage directly.
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "server/api/account_service.h"
#include "server/api/api_role.h"
#include "server/api/api_settings.h"
#include "server/api/call_context.h"
#include "server/api/tournament_admin.h"
#include "server/store/open_store.h"

namespace wickspin::api {

namespace {

constexpr const char* help_text = R"(usage: wickspin-server [--config FILE] admin COMMAND [ARGS]

  accounts list [LIMIT [OFFSET]]     list accounts (id, type, wallet, state, name, e-mail)
  accounts show ID|EMAIL             show one account
  accounts disable ID                disable an account and end its sessions
  accounts enable ID                 enable a disabled account
  wallet set ID COINS                set an account's coin wallet
  tournaments ensure                 make sure "Asia Cup" (1) and "Champion League" (2) exist
  tournaments list                   list the newest edition of each tournament
  tournaments entries ID             show the entries of tournament ID's newest edition
  tournaments bracket ID [EDITION]   show an edition (the newest by default): places, matches and
                                     their players and winners, the champion, refused reports
  tournaments open ID [START_DATE]   open a new edition of tournament ID; one still taking entries
                                     is closed first (voided when nobody joined it)
  tournaments close ID               end the entries of tournament ID's open edition: it is played
                                     with the places taken, empty places' opponents play the computer
  tournaments void ID EDITION        annul an unfinished edition: its results no longer count and its
                                     players may join the next one
  tournaments decide MATCH WINNER    record the result of a match that has none (WINNER 1: the computer)
  help                               this text
)";

int usage(std::ostream& out, int code) {
    out << help_text;
    return code;
}

void print_account(const store::Account& account) {
    std::cout << account.id << "\t" << account.login_type << "\t" << account.wallet_coins << "\t"
              << (account.disabled ? "disabled" : "active") << "\t" << account.name << "\t" << account.email << "\n";
}

std::optional<std::int64_t> number_arg(const std::vector<std::string>& args, std::size_t index) {
    if (index >= args.size()) return std::nullopt;
    if (args[index] == "0") return 0;
    return parse_id(args[index]);
}

int accounts_command(store::Store& store, const std::vector<std::string>& args) {
    const std::string verb = args.size() > 1 ? args[1] : "";
    if (verb == "list") {
        const auto limit = number_arg(args, 2).value_or(100);
        const auto offset = number_arg(args, 3).value_or(0);
        for (const auto& account : store.list_accounts(static_cast<int>(limit), static_cast<int>(offset))) {
            print_account(account);
        }
        return 0;
    }
    if (verb == "show" && args.size() == 3) {
        const auto id = parse_id(args[2]);
        const auto account = id ? store.find_account(*id) : store.find_account_by_email_key(email_key(args[2]));
        if (!account) {
            std::cerr << "no such account\n";
            return 1;
        }
        print_account(*account);
        return 0;
    }
    if ((verb == "disable" || verb == "enable") && args.size() == 3) {
        const auto id = parse_id(args[2]);
        if (!id || !store.set_disabled(*id, verb == "disable")) {
            std::cerr << "no such account\n";
            return 1;
        }
        std::cout << "account " << *id << " " << verb << "d\n";
        return 0;
    }
    return usage(std::cerr, 2);
}

int wallet_command(store::Store& store, const std::vector<std::string>& args) {
    if (args.size() != 4 || args[1] != "set") return usage(std::cerr, 2);
    const auto id = parse_id(args[2]);
    const auto coins = number_arg(args, 3);
    if (!id || !coins) return usage(std::cerr, 2);
    if (!store.set_wallet(*id, *coins)) {
        std::cerr << "no such account\n";
        return 1;
    }
    std::cout << "account " << *id << " wallet " << *coins << "\n";
    return 0;
}

} // namespace

int run_admin(const server::ServerConfig& config, const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "help" || args[0] == "--help") return usage(std::cout, args.empty() ? 2 : 0);
    if (args[0] != "accounts" && args[0] != "wallet" && args[0] != "tournaments") return usage(std::cerr, 2);
    try {
        const auto settings = read_api_settings(config);
        const auto store =
            store::open_store({settings.database_url, settings.sqlite_path(), 1});
        if (args[0] == "accounts") return accounts_command(*store, args);
        if (args[0] == "wallet") return wallet_command(*store, args);
        if (const auto code = tournaments_command(*store, settings, args)) return *code;
        return usage(std::cerr, 2);
    } catch (const std::exception& error) {
        std::cerr << "admin: " << error.what() << "\n";
        return 1;
    }
}

} // namespace wickspin::api
