// The operator's admin commands on a real database.
#include <algorithm>
#include <iostream>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "server/api/api_role.h"
#include "server/store/open_store.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::api::testing {
namespace {

// Runs operator commands through run_admin on a real database, SQLite or PostgreSQL, and checks
// exit codes, printed text and what is then stored. SetUp points config_ at a scratch database,
// creates it and adds one account with 1000 coins. From there a test has two ways in: the admin
// helpers run a command with its output captured, while store_ prepares or reads state directly.
// Both reach the same data, because run_admin opens its own store from the same config_.
class Admin : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // config_ has to be complete before the settings are read below, and each later run_admin
        // reads it again.
        config_.data_dir = scratch_.path();
        if (GetParam() == Engine::postgres) {
            const auto url = test_postgres_url();
            // The skip returns from SetUp and the test body does not run, so store_ may stay null
            // here.
            if (!url) GTEST_SKIP() << no_postgres_message;
            schema_ = std::make_unique<ScratchSchema>(*url);
            // Putting the scratch schema's address into the config sends run_admin to the same
            // schema as store_.
            config_.file.insert("api", toml::table{{"database_url", schema_->url()}});
        }
        const auto settings = read_api_settings(config_);
        // Opened without existing_database, so this call creates the database; run_admin would
        // refuse to work without one.
        store_ = store::open_store({settings.database_url, settings.sqlite_path(), 1});
        // The shown e-mail has a capital and the key has none, which the lookup by e-mail relies
        // on. 1000 is the starting wallet and the last 0 the time of creation; both come back in
        // the ledger's first row.
        account_ = *store_->create_account({"Ops", "Ops@x.io", "ops@x.io", "hash", "NORMAL", std::nullopt, 1000, 0});
    }

    // Runs one admin command; answers its exit code and what it printed.
    std::pair<int, std::string> admin(const std::vector<std::string>& args) {
        // The error text is captured but dropped, so a refusal shows only in the exit code; tests
        // that need its wording call admin_with_errors.
        const auto [code, out, errors] = admin_with_errors(args);
        return {code, out};
    }
    std::tuple<int, std::string, std::string> admin_with_errors(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream errors;
        // The commands print to the global streams, so their buffers are swapped for the run. They
        // must be put back before this method returns, or std::cout and std::cerr would point into
        // destroyed local streams.
        auto* saved_out = std::cout.rdbuf(out.rdbuf());
        auto* saved_errors = std::cerr.rdbuf(errors.rdbuf());
        const int code = run_admin(config_, args);
        std::cout.rdbuf(saved_out);
        std::cerr.rdbuf(saved_errors);
        return {code, out.str(), errors.str()};
    }
    // The name also makes the e-mail and its key, and accounts are unique by that key, so a test
    // must use each name once. The wallet starts empty.
    store::AccountId player(const std::string& name) {
        return *store_->create_account({name, name + "@x.io", name + "@x.io", "hash", "NORMAL", std::nullopt, 0, 0});
    }
    // The id of the edition's match at `stage` and `slot`, from the store.
    std::string match_id(std::optional<int> edition, store::Stage stage, int slot) {
        // Looks only at tournament 1, and needs the edition to exist, as the view is used
        // unchecked. nullopt leaves the choice of edition to the store.
        const auto view = store_->edition_view(1, edition);
        for (const auto& match : view->matches) {
            // Slots count from 0 here while the commands print them from 1: league slot 2 is
            // printed as "league 3".
            if (match.slot == store::MatchSlot{stage, slot}) return std::to_string(match.id);
        }
        return "";
    }

    // Members are destroyed in reverse order, so store_ goes before the schema and the directory
    // that its database lives in. Keep it declared after them.
    ScratchDir scratch_;
    std::unique_ptr<ScratchSchema> schema_;
    server::ServerConfig config_;
    std::unique_ptr<store::Store> store_;
    store::AccountId account_ = 0;
};

TEST_P(Admin, unknown_input_prints_the_help) {
    std::ostringstream errors;
    // Both runs write into one stream, so this test swaps the buffer itself instead of using the
    // helpers.
    auto* saved = std::cerr.rdbuf(errors.rdbuf());
    const int unknown = run_admin(config_, {"frobnicate"});
    // "x" is no id, so the wallet command ends in the usage text before it looks at the verb.
    const int bad_args = run_admin(config_, {"wallet", "set", "x"});
    std::cerr.rdbuf(saved);
    EXPECT_EQ(unknown, 2);
    EXPECT_EQ(bad_args, 2);
    EXPECT_NE(errors.str().find("tournaments open ID"), std::string::npos);
    EXPECT_EQ(admin({"help"}).first, 0);
}

TEST_P(Admin, accounts_can_be_listed_shown_credited_and_disabled) {
    const auto id = std::to_string(account_);
    EXPECT_NE(admin({"accounts", "list"}).second.find("Ops@x.io"), std::string::npos);
    // The capitals differ from both the stored e-mail and its key, so this finds the account only
    // if the argument is lower-cased first.
    const auto shown = admin({"accounts", "show", "OPS@x.io"}).second;
    EXPECT_NE(shown.find(id + "\tNORMAL\t1000"), std::string::npos) << shown;
    EXPECT_NE(shown.find("sessions\t0\tdevices\t0\treset links\t0\n"), std::string::npos) << shown;
    // One call stores a session and a remembered device, so the rows read 1 and 1, and the logout
    // below counts 2.
    store_->open_session(account_, {"session-digest", 1'000, "device-digest", 2'000, 20}, 0);
    EXPECT_NE(admin({"accounts", "show", id}).second.find("sessions\t1\tdevices\t1\t"), std::string::npos);
    EXPECT_EQ(admin({"accounts", "logout", id}), std::make_pair(0, "account " + id + ": 2 sessions and devices ended\n"));
    // Adding the two counts checks in one go that neither kind of row is left.
    EXPECT_EQ(store_->session_rows(account_).sessions + store_->session_rows(account_).devices, 0);
    EXPECT_EQ(admin({"accounts", "logout", "999999"}).first, 1);
    EXPECT_EQ(admin({"wallet", "set", id, "250"}).first, 0);
    EXPECT_EQ(store_->find_account(account_)->wallet_coins, 250);
    EXPECT_EQ(admin({"accounts", "disable", id}).first, 0);
    EXPECT_TRUE(store_->find_account(account_)->disabled);
    EXPECT_EQ(admin({"accounts", "disable", "999999"}).first, 1);
    EXPECT_EQ(admin({"wallet", "set", "1", "5"}).first, 1); // the computer opponent has no wallet
}

TEST_P(Admin, grants_and_sets_are_ledger_rows_and_never_go_below_zero) {
    const auto id = std::to_string(account_);
    EXPECT_EQ(admin({"wallet", "grant", id, "250", "welcome back"}),
              std::make_pair(0, "account " + id + " wallet 1250 (change 250)\n"));
    // One coin more than the 1250 held: the change would leave -1, the smallest amount that must
    // be refused.
    const auto [refused, out, errors] = admin_with_errors({"wallet", "grant", id, "-1251", "too much"});
    EXPECT_EQ(refused, 1);
    EXPECT_NE(errors.find("below zero"), std::string::npos) << errors;
    EXPECT_EQ(admin({"wallet", "grant", id, "-250", "taken back"}).first, 0);
    EXPECT_EQ(admin({"wallet", "set", id, "400"}).first, 0);
    EXPECT_EQ(admin({"wallet", "set", id, "400"}).first, 0); // unchanged: no row
    EXPECT_EQ(store_->find_account(account_)->wallet_coins, 400);

    const auto history = admin({"wallet", "history", id});
    EXPECT_EQ(history.first, 0);
    std::istringstream lines(history.second);
    std::vector<std::string> rows;
    // Cuts each line after its first tab. The time before it comes from the system clock for
    // grants and cannot be compared.
    for (std::string line; std::getline(lines, line);) rows.push_back(line.substr(line.find('\t') + 1));
    // Each balance is the one before plus the change: 1000, 1250, 1000, 400. Four rows also show
    // that the refused grant and the repeated set wrote nothing.
    EXPECT_EQ(rows, (std::vector<std::string>{"+1000\t1000\tstarting_wallet\t\t", "+250\t1250\tgrant\twelcome back\t",
                                              "-250\t1000\tgrant\ttaken back\t", "-600\t400\tgrant\tset by operator\t"}));
    // The time takes 20 characters and the tab one, hence 21.
    EXPECT_EQ(history.second.substr(0, 21), "1970-01-01T00:00:00Z\t"); // the account was made at time 0
    // With a limit of 1 the row kept must be the newest; the oldest-first printing order does not
    // mean that the oldest rows are chosen.
    const auto newest = admin({"wallet", "history", id, "1"}).second;
    EXPECT_EQ(std::count(newest.begin(), newest.end(), '\n'), 1) << newest;
    EXPECT_NE(newest.find("\t-600\t400\tgrant\tset by operator\t\n"), std::string::npos) << newest;

    // These are well formed but name an account that is unknown or is the computer's, so they exit
    // with 1. The next loop's commands are malformed and exit with 2.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"wallet", "grant", "999999", "5", "x"}, {"wallet", "grant", "1", "5", "x"}, {"wallet", "history", "999999"}}) {
        EXPECT_EQ(std::get<0>(admin_with_errors(args)), 1) << args[1] << " " << args[2];
    }
    for (const auto& args : std::vector<std::vector<std::string>>{{"wallet", "grant", id, "5"}, {"wallet", "history", id, "x"}}) {
        EXPECT_EQ(std::get<0>(admin_with_errors(args)), 2) << args[1] << " " << args[3];
    }
    // Bad coins or notes say what is wrong with them, and change nothing: a grant of 0 writes no row.
    struct Refused {
        std::vector<std::string> args;
        const char* said;
    };
    // The cases sit at the edges: 0 is no grant, 1000000000001 is one above the limit, "--5" still
    // has a minus after its sign is taken, and a set takes no negative amount at all.
    const std::vector<Refused> refused_cases{
        {{"wallet", "grant", id, "five", "x"}, "COINS must be a whole number from -1000000000000 to 1000000000000"},
        {{"wallet", "grant", id, "0", "nothing"}, "not 0"},
        {{"wallet", "grant", id, "1000000000001", "too much"}, "to 1000000000000"},
        {{"wallet", "grant", id, "--5", "x"}, "(given: --5)"},
        {{"wallet", "grant", id, "5", ""}, "NOTE must say why"},
        {{"wallet", "set", id, "-5"}, "from 0 to 1000000000000"},
    };
    for (const auto& c : refused_cases) {
        const auto [code, printed, said] = admin_with_errors(c.args);
        EXPECT_EQ(code, 2) << c.args[3];
        // Every case exits with 2, so only the wording shows that the right check refused it.
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("usage:"), std::string::npos) << "a reason, not only the usage text";
    }
    EXPECT_EQ(store_->wallet_history(account_, 100).size(), 4u);
}

TEST_P(Admin, printed_text_cannot_steer_the_terminal) {
    const auto id = std::to_string(account_);
    // Control characters are accepted in a note and escaped only when printed. \x1b starts a
    // terminal sequence, and \xc2\x9b is the UTF-8 form of U+009B, a single character that does
    // the same. The last two bytes are an ordinary accented letter.
    EXPECT_EQ(admin({"wallet", "grant", id, "1", "\x1b[2Jred\tline\nnext\\ \xc2\x9b ok\xc3\xa9"}).first, 0);
    const auto history = admin({"wallet", "history", id, "1"}).second;
    // The letter passes unchanged. The note's one backslash comes out doubled, so typed text
    // cannot be mistaken for an escape.
    EXPECT_NE(history.find("\tgrant\t\\x1b[2Jred\\x09line\\x0anext\\\\ \\u009b ok\xc3\xa9\t\n"), std::string::npos) << history;
}

TEST_P(Admin, a_new_edition_starts_with_no_entries) {
    EXPECT_EQ(admin({"tournaments", "ensure"}).first, 0);
    EXPECT_EQ(store_->join_tournament(1, account_, 0), store::JoinOutcome::joined);
    // The first to join gets place 0, as places count from 0.
    EXPECT_NE(admin({"tournaments", "entries", "1"}).second.find("0\t" + std::to_string(account_) + "\tOps"), std::string::npos);
    // Edition 1 has an entry, so opening the next one closes it; it would be voided if nobody had
    // joined.
    EXPECT_EQ(admin({"tournaments", "open", "1", "2027-02-01"}).second,
              "tournament 1 edition 1 closed\ntournament 1 edition 2 open\n");
    // Nothing is printed because the command now reads edition 2. The entry in edition 1 is not
    // carried over.
    EXPECT_EQ(admin({"tournaments", "entries", "1"}).second, "");
    const auto list = admin({"tournaments", "list"}).second;
    EXPECT_NE(list.find("Asia Cup\tedition 2\t0/8\tstarts 2027-02-01"), std::string::npos) << list;
    // Opening an edition of tournament 1 leaves tournament 2 at its first.
    EXPECT_NE(list.find("Champion League\tedition 1"), std::string::npos) << list;
    EXPECT_EQ(admin({"tournaments", "open", "7"}).first, 1);
}

// Closing plays an edition with the places taken: an empty place's opponent plays the computer, a
// match nobody can play goes to the computer at once, and so does everything it feeds.
TEST_P(Admin, close_starts_an_edition_with_the_places_taken) {
    EXPECT_EQ(admin({"tournaments", "ensure"}).first, 0);
    const auto second = player("Second");
    const auto third = player("Third");
    // The order of joining sets the places: Ops 0, Second 1, Third 2. Places 3 to 7 stay empty.
    for (const auto id : {account_, second, third}) EXPECT_EQ(store_->join_tournament(1, id, 0), store::JoinOutcome::joined);
    EXPECT_EQ(admin({"tournaments", "close", "2"}).first, 1) << "nobody joined it";
    EXPECT_EQ(admin({"tournaments", "close", "1"}).second, "tournament 1 edition 1 closed\n");
    EXPECT_EQ(admin({"tournaments", "close", "1"}).first, 1) << "no longer taking entries";
    // A closed edition answers "full" although only 3 of its 8 places were taken.
    EXPECT_EQ(store_->join_tournament(1, player("Fourth"), 0), store::JoinOutcome::full);

    const auto bracket = admin({"tournaments", "bracket", "1"}).second;
    const auto id = [](store::AccountId account) { return std::to_string(account); };
    // Neighbouring places meet: 0 and 1 are Ops and Second, 2 and 3 are Third and the computer.
    // Places 4 to 7 are empty, so league matches 3 and 4 go to the computer at once, and so does
    // semifinal 2, which they feed. Semifinal 1 still waits for two results.
    for (const auto& line : std::vector<std::string>{
             "tournament\t1\tAsia Cup\tedition 1\tplaying\t3/8 entries",
             "place\t2\t" + id(third) + "\tThird\n",
             "\t" + id(account_) + " Ops\tvs\t" + id(second) + " Second\tplayed as unclaimed\tno result\n",
             "\t" + id(third) + " Third\tvs\t(empty: computer)\tplayed as unclaimed\tno result\n",
             "league 3\tid " + match_id(std::nullopt, store::Stage::league, 2) +
                 "\t(empty: computer)\tvs\t(empty: computer)\tplayed as unclaimed\twinner 1 computer\tby schedule",
             "semifinal 1\tid " + match_id(std::nullopt, store::Stage::semifinal, 0) + "\t(to come)\tvs\t(to come)",
             "semifinal 2\tid " + match_id(std::nullopt, store::Stage::semifinal, 1) +
                 "\t(computer)\tvs\t(computer)\tplayed as unclaimed\twinner 1 computer\tby schedule",
             "champion\tnone yet\n",
         }) {
        EXPECT_NE(bracket.find(line), std::string::npos) << line << "\n" << bracket;
    }
}

// The operator settles matches nobody reports; the edition completes, the next opens, and a
// complete edition can no longer be voided.
TEST_P(Admin, decide_and_void_settle_what_players_leave_undone) {
    EXPECT_EQ(admin({"tournaments", "ensure"}).first, 0);
    // The only entry takes place 0, so this account's path runs through slot 0 of every stage.
    EXPECT_EQ(store_->join_tournament(1, account_, 0), store::JoinOutcome::joined);
    EXPECT_EQ(admin({"tournaments", "close", "1"}).first, 0);
    const auto me = std::to_string(account_);
    const auto semifinal = match_id(1, store::Stage::semifinal, 0);
    // The semifinal's row exists from the start, but its players are known only after the league,
    // so even the right winner is refused.
    EXPECT_EQ(admin({"tournaments", "decide", semifinal, me}).first, 1) << "its league match has no result yet";
    EXPECT_EQ(admin({"tournaments", "decide", match_id(1, store::Stage::league, 0), "999999"}).first, 1)
        << "not a player of the match";
    // The order matters: each result puts the winner into the next stage's match, which cannot be
    // decided before that.
    for (const auto stage : {store::Stage::league, store::Stage::semifinal, store::Stage::final}) {
        const auto match = match_id(1, stage, 0);
        EXPECT_EQ(admin({"tournaments", "decide", match, me}).second, "match " + match + " winner " + me + "\n");
    }
    // Naming the computer would change the winner, so this shows that a recorded result is kept.
    EXPECT_EQ(admin({"tournaments", "decide", semifinal, "1"}).first, 1) << "already decided";
    EXPECT_NE(admin({"tournaments", "bracket", "1", "1"}).second.find("champion\t" + me + " Ops\n"), std::string::npos);
    // No command opened edition 2; recording the final's result did.
    EXPECT_NE(admin({"tournaments", "list"}).second.find("Asia Cup\tedition 2\t0/8"), std::string::npos);
    // By default the operator sees the edition just finished, not the empty one its final opened.
    const auto latest = admin({"tournaments", "bracket", "1"}).second;
    // Edition 2 is newer but has no entries, so the default falls back to the finished edition and
    // the last line only mentions the newer one.
    EXPECT_NE(latest.find("\tedition 1\tcomplete\t"), std::string::npos) << latest;
    EXPECT_NE(latest.find("champion\t" + me + " Ops\n"), std::string::npos) << latest;
    EXPECT_NE(latest.find("newer edition\t2 has no entries yet\n"), std::string::npos) << latest;
    EXPECT_EQ(admin({"tournaments", "void", "1", "1"}).first, 1) << "its results stand";

    // Voiding the newest edition frees its players and opens the next.
    EXPECT_EQ(store_->join_tournament(1, account_, 0), store::JoinOutcome::joined);
    EXPECT_NE(admin({"tournaments", "bracket", "1"}).second.find("\tedition 2\topen\t1/8 entries"), std::string::npos)
        << "once joined, the newest is the default";
    EXPECT_EQ(admin({"tournaments", "void", "1", "2"}).second, "tournament 1 edition 2 void\n");
    EXPECT_EQ(admin({"tournaments", "void", "1", "2"}).first, 1) << "already void";
    // Voiding edition 2 opened edition 3, and the same account may join again right after.
    EXPECT_NE(admin({"tournaments", "list"}).second.find("Asia Cup\tedition 3\t0/8"), std::string::npos);
    EXPECT_EQ(store_->join_tournament(1, account_, 0), store::JoinOutcome::joined);
    EXPECT_EQ(admin({"tournaments", "void", "1", "9"}).first, 1) << "no such edition";
    EXPECT_EQ(admin({"tournaments", "bracket", "1", "9"}).first, 1);
}

TEST_P(Admin, names_are_printed_with_their_control_characters_escaped) {
    EXPECT_EQ(admin({"tournaments", "ensure"}).first, 0);
    // The name holds an escape character, a tab, a newline, U+009B and a final backslash. It is
    // stored as it is, so the escaping must happen in each command that prints it.
    EXPECT_EQ(store_->join_tournament(1, player("Eve\x1b[2J\tX\n\xc2\x9b\\"), 0), store::JoinOutcome::joined);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"tournaments", "bracket", "1"}, {"tournaments", "entries", "1"}}) {
        const auto out = admin(args).second;
        EXPECT_NE(out.find("Eve\\x1b[2J\\x09X\\x0a\\u009b\\\\\n"), std::string::npos) << out;
        // Searches the whole output, so a raw control character outside the name's column would
        // fail as well.
        EXPECT_EQ(out.find('\x1b'), std::string::npos);
        EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
    }
}

// Every test runs once for each engine, and the engine's name ends the test's name, so a failure
// tells which database it was.
INSTANTIATE_TEST_SUITE_P(Engines, Admin, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

} // namespace
} // namespace wickspin::api::testing
