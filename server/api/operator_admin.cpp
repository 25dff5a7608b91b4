/*
 * Carries out the operators commands of the admin tool: adding an operator with a hashed password,
 * and listing the names. Prompts and errors go to standard error and results to standard output,
 * so the output can be piped. Exit code 2 stands for unusable input, 1 for a name already taken.
 */
#include "server/api/operator_admin.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include <termios.h>
#include <unistd.h>

#include "server/api/clock.h"
#include "server/api/secrets.h"

namespace wickspin::api {

namespace {

// One line of standard input, not echoed when it is a terminal.
std::optional<std::string> read_password(const std::string& prompt) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::cerr << prompt << std::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only ECHO is cleared, so line editing still works while typing. The saved settings are
        // put back before the result is looked at, also when the read fails.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    // End of input without a line gives nullopt, whereas an empty line gives an empty string.
    if (!read) return std::nullopt;
    return line;
}

int add(store::Store& store, const ApiSettings& settings, const std::string& name) {
    if (!is_operator_name(name)) {
        std::cerr << "an operator's name is 1 to 64 letters, digits, '.', '_' or '-'\n";
        return 2;
    }
    const auto password = read_password("Password for " + name + ": ");
    // The length is counted in bytes, so a letter outside ASCII counts more than once in UTF-8.
    if (!password || password->size() < min_operator_password) {
        std::cerr << "the password must have at least " << min_operator_password << " characters\n";
        return 2;
    }
    // Piped input is asked for one line only. At a terminal, end of input here gives nullopt,
    // which differs from any password and so refuses too.
    if (::isatty(STDIN_FILENO) != 0 && read_password("Again: ") != password) {
        std::cerr << "the two passwords differ\n";
        return 2;
    }
    const PasswordHasher hasher(settings.argon2_opslimit, settings.argon2_memlimit_bytes, 1);
    if (!store.create_operator(name, hasher.hash(*password), SystemClock().now_ms())) {
        std::cerr << "an operator named " << name << " exists already\n";
        return 1;
    }
    std::cout << "operator " << name << " added\n";
    return 0;
}

} // namespace

bool is_operator_name(const std::string& name) {
    // The unsigned char parameter matters: std::isalnum is undefined for negative values, which a
    // plain char can hold.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    });
}

std::optional<int> operators_command(store::Store& store, const ApiSettings& settings, const std::vector<std::string>& args) {
    // A missing verb becomes an empty string, and a wrong number of arguments also falls through
    // to nullopt.
    const std::string verb = args.size() > 1 ? args[1] : "";
    if (verb == "add" && args.size() == 3) return add(store, settings, args[2]);
    if (verb == "list" && args.size() == 2) {
        for (const auto& name : store.operator_names()) std::cout << name << "\n";
        return 0;
    }
    return std::nullopt;
}

} // namespace wickspin::api
