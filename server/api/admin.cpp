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
#include "server/api/clock.h"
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
  tournaments list                   list the current edition of each tournament
  tournaments open ID [START_DATE]   open a new edition of tournament ID (the old one is kept)
  tournaments entries ID             show the entries of tournament ID's current edition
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

int tournaments_command(store::Store& store, const ApiSettings& settings, const std::vector<std::string>& args) {
    const std::string verb = args.size() > 1 ? args[1] : "";
    const auto now = SystemClock().now_ms();
    if (verb == "ensure") {
        store.ensure_tournaments(settings.default_start_date, now);
        std::cout << "tournaments present\n";
        return 0;
    }
    if (verb == "list") {
        for (const auto& t : store.list_tournaments()) {
            std::cout << t.id << "\t" << t.name << "\tedition " << t.edition << "\t" << t.entries << "/" << t.capacity
                      << "\tstarts " << t.start_date << "\tfee " << t.entry_fees << "\n";
        }
        return 0;
    }
    if (verb == "open" && (args.size() == 3 || args.size() == 4)) {
        const auto id = parse_id(args[2]);
        const auto edition =
            id ? store.open_edition(*id, args.size() == 4 ? args[3] : settings.default_start_date, now) : std::nullopt;
        if (!edition) {
            std::cerr << "no such tournament (run: admin tournaments ensure)\n";
            return 1;
        }
        std::cout << "tournament " << *id << " edition " << *edition << " open\n";
        return 0;
    }
    if (verb == "entries" && args.size() == 3) {
        const auto id = parse_id(args[2]);
        if (!id) return usage(std::cerr, 2);
        for (const auto& entry : store.entries(*id)) {
            std::cout << entry.place << "\t" << entry.account_id << "\t" << entry.name << "\n";
        }
        return 0;
    }
    return usage(std::cerr, 2);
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
        return tournaments_command(*store, settings, args);
    } catch (const std::exception& error) {
        std::cerr << "admin: " << error.what() << "\n";
        return 1;
    }
}

} // namespace wickspin::api
