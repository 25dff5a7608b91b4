// The coin wallet over real HTTP on loopback, against SQLite and PostgreSQL: the relay's match
// stake, the player's wallet and daily gift, and the ledger behind them.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "server/store/postgres_connection.h"
#include "server/store/sqlite_connection.h"
#include "server/store/sqlite_store.h"
#include "server/store/wallet_ledger.h"
#include "testsupport/server/api_test_support.h"
#include "testsupport/server/backend_fixture.h"
#include "testsupport/server/manual_clock.h"

namespace wickspin::api::testing {
namespace {

// Set as the backend's service key in SetUp and sent by the stake and give-back helpers, so the
// two sides agree by default.
constexpr const char* relay_key = "relay-key-for-the-wallet-tests";
constexpr const char* stake_path = "/api/internal/match_stake";
constexpr const char* refund_path = "/api/internal/match_refund";

// Signs up one player per test on a fresh backend. The tests act over HTTP through the helpers and
// check the result in the answers and, through store(), in the database itself. A test that needs
// other settings calls start() again.
class Wallet : public BackendOnEngine {
protected:
    void SetUp() override {
        auto settings = test_settings(scratch_.path());
        settings.service_key = relay_key;
        start(settings);
        if (IsSkipped()) return; // no PostgreSQL here: nothing started to sign up with
        player_ = sign_up_and_in(port(), "Kai", "kai@x.io", "pw-secret");
        // The API hands out ids as text, while the store's own calls take a number.
        player_id_ = std::stoll(player_.user_id);
    }

    // Sends no start, so the service uses the match key as the start; repeated calls with one
    // match key are therefore retries of the same start. Passing nullopt as the key leaves the key
    // out.
    HttpAnswer stake(const std::string& match_key, const std::string& user_id,
                     const std::optional<std::string>& key = std::string(relay_key)) {
        return post_form(port(), stake_path, {{"match_key", match_key}, {"user_id", user_id}, {"room", "Room42"}}, key);
    }
    // One start of a match: its stake and its give-back.
    HttpAnswer stake_of_start(const std::string& match_key, const std::string& start) {
        // Unlike stake(), names the start, so that a test can play one match key several times.
        return post_form(port(), stake_path,
                         {{"match_key", match_key}, {"start", start}, {"user_id", player_.user_id}, {"room", "R"}},
                         std::string(relay_key));
    }
    HttpAnswer give_back(const std::string& match_key, const std::string& start) {
        return post_form(port(), refund_path, {{"match_key", match_key}, {"start", start}, {"user_id", player_.user_id}},
                         std::string(relay_key));
    }
    HttpAnswer wallet(const std::optional<std::string>& token) {
        HttpCall call;
        call.method = "GET";
        call.target = "/api/wallet";
        call.bearer = token;
        return http_call(port(), call);
    }
    HttpAnswer claim(const std::optional<std::string>& token) {
        HttpCall call;
        call.target = "/api/daily_gift";
        call.bearer = token;
        return http_call(port(), call);
    }
    // Reads the account from the store and not over HTTP, so it checks what was really written.
    // The player must exist, as the result is dereferenced unchecked.
    std::int64_t balance() { return store().find_account(player_id_)->wallet_coins; }

    SignedIn player_;
    store::AccountId player_id_ = 0;
};

TEST_P(Wallet, a_stake_is_taken_once_per_match_and_the_sign_in_shows_it) {
    const auto taken = stake("match-1", player_.user_id);
    ASSERT_EQ(taken.status, 200u) << taken.body;
    // The whole answer is compared, so an added or renamed field fails here. The wallet starts at
    // 1000 and the stake is 100, which leaves 900.
    EXPECT_EQ(taken.json(), nlohmann::json::parse(R"({"status":"taken","user_id":")" + player_.user_id +
                                                  R"(","stake":100,"wallet_coins":900})"));

    // The same match key again: the answer repeats the stake of 100, but the balance stays at 900
    // because nothing more is taken.
    const auto replay = stake("match-1", player_.user_id);
    ASSERT_EQ(replay.status, 200u);
    EXPECT_EQ(replay.json()["status"], "already_taken");
    EXPECT_EQ(replay.json()["stake"], 100);
    EXPECT_EQ(replay.json()["wallet_coins"], 900);

    // Another match key is another stake: 900 - 100 = 800.
    EXPECT_EQ(stake("match-2", player_.user_id).json()["wallet_coins"], 800);
    // A replay answers the current balance with the stake it took then.
    EXPECT_EQ(stake("match-1", player_.user_id).json()["wallet_coins"], 800);
    const auto login = post_form(port(), "/api/login_api.php", {{"email", "kai@x.io"}, {"password", "pw-secret"}});
    EXPECT_EQ(login.json()["data"]["wallet_coins"], 800);
}

TEST_P(Wallet, refused_stakes_write_nothing) {
    const auto other = sign_up_and_in(port(), "Dot", "dot@x.io", "pw-secret");
    // Disabled only after signing up, so the account exists and the 404 below comes from its being
    // disabled.
    ASSERT_TRUE(store().set_disabled(std::stoll(other.user_id), true));
    struct Case {
        const char* what;
        std::optional<std::string> key;
        std::string match_key;
        std::string user_id;
        unsigned status;
    };
    const std::string key = relay_key;
    // The first five cases fail on the key and must give 401 although their form is good. The
    // longer and the shortened key show that the whole key has to match. The key of 129 bytes is
    // one over the limit of 128.
    const std::vector<Case> cases{
        {"no key", std::nullopt, "m", player_.user_id, 401},
        {"wrong key", "not-the-relay-key-at-all", "m", player_.user_id, 401},
        {"the key with more after it", key + "x", "m", player_.user_id, 401},
        {"a prefix of the key", key.substr(0, key.size() - 1), "m", player_.user_id, 401},
        {"a player's session token", player_.token, "m", player_.user_id, 401},
        {"the computer opponent", key, "m", "1", 404},
        {"an unknown account", key, "m", "999999", 404},
        {"a disabled account", key, "m", other.user_id, 404},
        {"a user id that is no number", key, "m", "kai", 400},
        {"a negative user id", key, "m", "-" + player_.user_id, 400},
        {"an empty match key", key, "", player_.user_id, 400},
        {"an overlong match key", key, std::string(129, 'k'), player_.user_id, 400},
    };
    for (const auto& c : cases) {
        const auto answer = stake(c.match_key, c.user_id, c.key);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        // Refusals share one shape whatever refused the call: status is the text "0" and message
        // is a string.
        EXPECT_EQ(answer.json()["status"], "0") << c.what;
        EXPECT_TRUE(answer.json()["message"].is_string()) << c.what;
    }
    const Fields full{{"match_key", "m"}, {"user_id", player_.user_id}, {"room", "r"}};
    for (std::size_t left_out = 0; left_out < full.size(); ++left_out) {
        Fields fields = full;
        fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(left_out));
        const auto answer = post_form(port(), stake_path, fields, key);
        EXPECT_EQ(answer.status, 400u) << "without " << full[left_out].first;
        EXPECT_NE(answer.json()["message"].get<std::string>().find(full[left_out].first), std::string::npos);
    }
    EXPECT_EQ(balance(), settings_.starting_wallet);
    EXPECT_EQ(store().wallet_history(player_id_, 10).size(), 1u); // the starting wallet alone
    EXPECT_EQ(store().wallet_history(std::stoll(other.user_id), 10).size(), 1u);
    // The refused "m" did not reserve the key: the real call still takes the stake.
    EXPECT_EQ(stake("m", player_.user_id).json()["status"], "taken");
}

TEST_P(Wallet, without_a_service_key_the_stake_endpoint_refuses_everyone) {
    auto settings = settings_;
    settings.service_key.clear();
    // Starts the backend again without a service key. The player from SetUp is still used, so the
    // final check shows that the refused calls left that wallet alone. The second of the three
    // keys is the one that works in the other tests.
    start(settings);
    for (const auto& key : std::vector<std::optional<std::string>>{std::nullopt, std::string(relay_key), std::string(" ")}) {
        EXPECT_EQ(stake("m", player_.user_id, key).status, 401u);
    }
    EXPECT_EQ(balance(), settings_.starting_wallet);
}

TEST_P(Wallet, a_short_wallet_gives_what_it_has_and_ends_at_zero) {
    // 60 coins are less than the stake of 100, so the stake takes 60 and the balance stops at 0
    // instead of going to -40.
    ASSERT_EQ(store().set_wallet(player_id_, 60, "test", start_ms).outcome, store::WalletOutcome::applied);
    const auto taken = stake("short", player_.user_id).json();
    EXPECT_EQ(taken["stake"], 60);
    EXPECT_EQ(taken["wallet_coins"], 0);
    const auto history = store().wallet_history(player_id_, 10);
    ASSERT_FALSE(history.empty());
    // The history runs from oldest to newest, so back() is the row just written. Its reference is
    // the match key, as this is the key's first round.
    EXPECT_EQ(history.back().change, -60);
    EXPECT_EQ(history.back().balance, 0);
    EXPECT_EQ(history.back().reason, "stake");
    EXPECT_EQ(history.back().reference, "short");

    // With nothing left, the stake still counts as taken, with 0 coins; an empty wallet is not a
    // reason to refuse the match.
    const auto empty = stake("empty", player_.user_id).json();
    EXPECT_EQ(empty["status"], "taken");
    EXPECT_EQ(empty["stake"], 0);
    EXPECT_EQ(empty["wallet_coins"], 0);
    EXPECT_EQ(stake("short", player_.user_id).json()["stake"], 60); // the replay tells what was taken
}

TEST_P(Wallet, concurrent_stakes_of_one_match_take_once) {
    constexpr int racers = 20;
    // The threads only count, and the checks run on the main thread after the joins. The counters
    // are atomic because all the threads add to them.
    std::atomic<int> taken{0};
    std::atomic<int> replayed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < racers; ++i) {
        threads.emplace_back([&] {
            const auto answer = stake("race", player_.user_id).json();
            if (answer["status"] == "taken") ++taken;
            if (answer["status"] == "already_taken" && answer["stake"] == 100) ++replayed;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(taken.load(), 1);
    // Each of the other 19 calls must be told of the same stake of 100, not of 0 or of an error.
    EXPECT_EQ(replayed.load(), racers - 1);
    EXPECT_EQ(balance(), settings_.starting_wallet - 100);
    // Two rows: the starting wallet and the one stake. A second row for the race would show a
    // double booking even if the balance happened to be right.
    EXPECT_EQ(store().wallet_history(player_id_, 100).size(), 2u);
}

TEST_P(Wallet, a_stake_given_back_is_taken_again_by_the_next_start_of_its_match_and_never_by_its_own) {
    struct Step {
        const char* what;
        // True sends the give-back, false the stake.
        bool give;
        const char* start;
        const char* status;
        // The stake and wallet_coins expected in the answer to this step, the latter being the
        // balance after it.
        std::int64_t stake;
        std::int64_t wallet;
    };
    // The order matters, as each step starts from what the last one left. s1 pays the first round,
    // 1000 to 900, and gets it back. s2 opens the next round and pays again; s3 joins that round
    // without paying, yet giving s3 back returns the 100 that s2 paid. s4 is given back first, so
    // its later stake is called off.
    const std::vector<Step> steps{
        {"the first start takes it", false, "s1", "taken", 100, 900},
        {"a retry of it takes nothing more", false, "s1", "already_taken", 100, 900},
        {"the server ends the match: it comes back", true, "s1", "given_back", 100, 1000},
        {"once", true, "s1", "already_given_back", 100, 1000},
        {"a late retry of that start takes nothing", false, "s1", "called_off", 0, 1000},
        {"the match played again pays again", false, "s2", "taken", 100, 900},
        {"and once", false, "s3", "already_taken", 100, 900},
        {"giving back a start that played on the round's stake returns that stake", true, "s3", "given_back", 100, 1000},
        {"after which that start takes nothing", false, "s3", "called_off", 0, 1000},
        {"a start given back before its stake came closes its round with nothing", true, "s4", "given_back", 0, 1000},
        {"and its stake is never taken", false, "s4", "called_off", 0, 1000},
    };
    for (const auto& step : steps) {
        const auto answer = step.give ? give_back("league-7", step.start) : stake_of_start("league-7", step.start);
        // Stops the test at the first failed call, since the later steps would then start from the
        // wrong state.
        ASSERT_EQ(answer.status, 200u) << step.what << ": " << answer.body;
        EXPECT_EQ(answer.json()["status"], step.status) << step.what;
        EXPECT_EQ(answer.json()["stake"], step.stake) << step.what;
        EXPECT_EQ(answer.json()["wallet_coins"], step.wallet) << step.what;
    }
    EXPECT_EQ(balance(), 1000);
    // The ledger is summed apart from the balance: 1000 - 100 + 100 - 100 + 100 = 1000.
    std::int64_t sum = 0;
    for (const auto& entry : store().wallet_history(player_id_, 100)) sum += entry.change;
    EXPECT_EQ(sum, 1000) << "the ledger adds up to the balance";
    EXPECT_EQ(stake_of_start("a#b", "s").status, 400u) << "'#' marks the rounds of a match key";
    // Posted directly because give_back() always sends the key; without it the refund path must
    // refuse just as the stake path does.
    EXPECT_EQ(post_form(port(), refund_path, {{"match_key", "m"}, {"start", "s"}, {"user_id", player_.user_id}}).status, 401u);
}

TEST_P(Wallet, a_give_back_racing_its_stake_never_loses_the_coins) {
    constexpr int starts = 10;
    std::vector<std::thread> threads;
    // Two threads for each start, all on one match key, so starts also compete for the same round.
    // The answers are ignored because any order is allowed; only the end state is fixed.
    for (int i = 0; i < starts; ++i) {
        const auto start = "start-" + std::to_string(i);
        threads.emplace_back([this, start] { stake_of_start("race", start); });
        threads.emplace_back([this, start] { give_back("race", start); });
    }
    for (auto& thread : threads) thread.join();
    // Every start was given back, whichever of its two calls came first.
    EXPECT_EQ(balance(), settings_.starting_wallet);
    for (int i = 0; i < starts; ++i) {
        // A start that was given back stays closed, so staking it once more takes nothing,
        // whichever call won the race.
        EXPECT_EQ(stake_of_start("race", "start-" + std::to_string(i)).json()["status"], "called_off");
    }
}

// Where a call takes the account's lock only with its first statement (PostgreSQL), a call that
// waited for that lock must see what the holder committed: the stake of a start whose give-back
// commits while the stake waits takes nothing, a give-back that waits for its stake returns it, and
// the relay's retry of a stake still in flight takes nothing more. The first call runs in a
// transaction of the test's own and commits once the database says the second, sent over HTTP,
// waits for it.
TEST_P(Wallet, a_call_that_waited_for_another_of_its_start_sees_what_that_one_did) {
    if (GetParam() != Engine::postgres) GTEST_SKIP() << "on SQLite a call holds the write lock before it reads anything";
    enum class Call { stake, give_back };
    struct Case {
        const char* what;
        // The first call goes straight to the ledger on the test's own connection, where its
        // transaction can be held open; the second goes through the backend.
        Call first;
        Call second;
        const char* status;
        std::int64_t stake;
        std::int64_t change; // of the balance, by both calls together
    };
    // The expected status is that of the second call. The last case changes the balance by -100
    // because the first call's stake stands; in the other two, either no coins move or they come
    // back.
    const std::vector<Case> cases{
        {"the stake waited for the give-back", Call::give_back, Call::stake, "called_off", 0, 0},
        {"the give-back waited for the stake", Call::stake, Call::give_back, "given_back", 100, 0},
        {"the retry waited for the stake", Call::stake, Call::stake, "already_taken", 100, -100},
    };
    // Names the database session it runs in, so it has to be run on the connection that holds the
    // lock.
    constexpr store::SqlStatement backend_pid{"backend_pid", "SELECT pg_backend_pid()"};
    // Counts the sessions that PostgreSQL reports as blocked by the given one. Any number above 0
    // means that the HTTP call has reached the lock.
    constexpr store::SqlStatement waiting_for{
        "waiting_for", "SELECT COUNT(*) FROM pg_stat_activity WHERE $1::integer = ANY(pg_blocking_pids(pid))"};
    // A separate connection for polling, outside the transaction that is being held open.
    store::PostgresConnection watcher(schema_->url());
    int held = 0;
    for (const auto& c : cases) {
        // A match key of its own for each case, held-1 to held-3, so that no case meets the rounds
        // of an earlier one.
        const std::string key = "held-" + std::to_string(++held);
        const auto before = balance();
        store::PostgresConnection first(schema_->url());
        first.begin(true);
        if (c.first == Call::give_back) {
            store::ledger::give_back_stake(first, player_id_, key, "s", start_ms);
        } else {
            // Leaves the transaction open on purpose: its lock is what the second call has to run
            // into. The stake of 100 is passed here by hand, as the ledger function does not read
            // the backend's settings.
            store::ledger::take_match_stake(first, player_id_, {key, "s", "R"}, 100, start_ms);
        }
        const auto holder = first.run(backend_pid, {}).at(0).at(0);
        // Lets the polling loop end early if the second call returns without waiting. The answer
        // itself is written by the caller thread and read only after the join.
        std::atomic<bool> answered{false};
        HttpAnswer second;
        std::thread caller([&] {
            second = c.second == Call::stake ? stake_of_start(key, "s") : give_back(key, "s");
            answered = true;
        });
        // An upper bound, so that a call which neither waits nor answers fails the check below
        // instead of keeping the loop running for good.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        bool waits = false;
        while (!answered && !waits && std::chrono::steady_clock::now() < deadline) {
            waits = store::as_int(watcher.run(waiting_for, {holder}).at(0).at(0)) > 0;
            if (!waits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Not an ASSERT: leaving here would destroy a thread that has not been joined, which ends
        // the whole program, and the first transaction would still be open.
        EXPECT_TRUE(waits) << c.what << ": the second call never waited for the first";
        // Must come before the join, because the second call waits for this transaction and the
        // join would then never return.
        first.commit();
        caller.join();
        ASSERT_EQ(second.status, 200u) << c.what << ": " << second.body;
        EXPECT_EQ(second.json()["status"], c.status) << c.what;
        EXPECT_EQ(second.json()["stake"], c.stake) << c.what;
        EXPECT_EQ(second.json()["wallet_coins"], before + c.change) << c.what;
        EXPECT_EQ(balance(), before + c.change) << c.what;
    }
    int stakes = 0;
    for (const auto& entry : store().wallet_history(player_id_, 100)) stakes += entry.reason == "stake" ? 1 : 0;
    // The first case books no stake, and the second and third book one each. Giving the stake back
    // in the second case does not remove its row.
    EXPECT_EQ(stakes, 2) << "one stake row for each start that took one";
}

TEST_P(Wallet, the_daily_gift_comes_once_per_gift_day) {
    const auto before = wallet(player_.token);
    ASSERT_EQ(before.status, 200u) << before.body;
    // The test clock stands at 08:00 UTC. While the gift is unclaimed, next_at is the present
    // moment and the wait is 0.
    EXPECT_EQ(before.json(), nlohmann::json::parse(R"({"wallet_coins":1000,"daily_gift":{"coins":300,"available":true,)"
                                                   R"("next_at":"2027-01-15T08:00:00Z","next_in_seconds":0}})"));

    const auto first = claim(player_.token);
    ASSERT_EQ(first.status, 200u) << first.body;
    // 1000 + 300 = 1300, and from 08:00 to midnight is 16 hours, or 57600 seconds.
    EXPECT_EQ(first.json(), nlohmann::json::parse(R"({"status":"claimed","coins":300,"wallet_coins":1300,)"
                                                  R"("next_at":"2027-01-16T00:00:00Z","next_in_seconds":57600})"));

    clock_->advance_ms(16 * 3600 * 1000 - 1); // the last millisecond of the gift day
    const auto again = claim(player_.token).json();
    EXPECT_EQ(again["status"], "already_claimed");
    EXPECT_EQ(again["coins"], 0);
    EXPECT_EQ(again["wallet_coins"], 1300);
    EXPECT_EQ(again["next_at"], "2027-01-16T00:00:00Z");
    // Only 1 ms is left, and the wait is rounded up to a full second; rounding down would invite
    // the client to claim while the old day still runs.
    EXPECT_EQ(again["next_in_seconds"], 1);
    const auto waiting = wallet(player_.token).json()["daily_gift"];
    EXPECT_EQ(waiting["available"], false);
    EXPECT_EQ(waiting["next_at"], "2027-01-16T00:00:00Z");

    clock_->advance_ms(1); // midnight: a new gift day
    EXPECT_EQ(wallet(player_.token).json()["daily_gift"]["available"], true);
    const auto next = claim(player_.token).json();
    EXPECT_EQ(next["status"], "claimed");
    EXPECT_EQ(next["wallet_coins"], 1600);
    EXPECT_EQ(next["next_at"], "2027-01-17T00:00:00Z");
    // Claimed at the very first moment of the day, so the wait is a full day.
    EXPECT_EQ(next["next_in_seconds"], 86400);
}

TEST_P(Wallet, the_gift_day_starts_at_midnight_of_the_configured_offset) {
    struct Case {
        int offset_minutes;
        const char* next_at;
        std::int64_t next_in_seconds;
    };
    // At 08:00 UTC it is 13:30 in UTC+05:30 and 03:00 in UTC-05:00.
    const std::vector<Case> cases{
        {0, "2027-01-16T00:00:00Z", 57600}, {330, "2027-01-15T18:30:00Z", 37800}, {-300, "2027-01-16T05:00:00Z", 75600}};
    for (const auto& c : cases) {
        auto settings = settings_;
        settings.daily_gift_utc_offset_minutes = c.offset_minutes;
        start(settings);
        // Each offset signs up a player under a new address, so the gift is still unclaimed in
        // every round.
        const auto email = "offset" + std::to_string(c.offset_minutes) + "@x.io";
        const auto answer = claim(sign_up_and_in(port(), "Off", email, "pw-secret").token).json();
        EXPECT_EQ(answer["status"], "claimed") << c.offset_minutes;
        EXPECT_EQ(answer["next_at"], c.next_at) << c.offset_minutes;
        EXPECT_EQ(answer["next_in_seconds"], c.next_in_seconds) << c.offset_minutes;
    }
}

TEST_P(Wallet, concurrent_gift_claims_give_one_gift) {
    constexpr int racers = 20;
    std::atomic<int> claimed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < racers; ++i) {
        threads.emplace_back([&] {
            if (claim(player_.token).json()["status"] == "claimed") ++claimed;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(claimed.load(), 1);
    // The balance is checked as well as the answers: a gift booked twice but reported once would
    // show only here.
    EXPECT_EQ(balance(), settings_.starting_wallet + settings_.daily_gift_coins);
}

TEST_P(Wallet, the_wallet_and_the_gift_need_a_valid_session) {
    const auto disabled = sign_up_and_in(port(), "Gone", "gone@x.io", "pw-secret");
    // The token was issued while the account was still active, so this shows that disabling an
    // account also ends the use of its existing session.
    ASSERT_TRUE(store().set_disabled(std::stoll(disabled.user_id), true));
    for (const auto& token :
         std::vector<std::optional<std::string>>{std::nullopt, std::string("forged"), disabled.token, std::string(relay_key)}) {
        EXPECT_EQ(wallet(token).status, 401u);
        const auto refused = claim(token);
        EXPECT_EQ(refused.status, 401u);
        EXPECT_EQ(refused.json()["status"], "0");
    }
    EXPECT_EQ(balance(), settings_.starting_wallet);
    // Claiming changes the wallet, so a plain GET must not reach it; it is refused for its method.
    EXPECT_EQ(http_get(port(), "/api/daily_gift").status, 405u);
}

TEST_P(Wallet, the_history_adds_up_to_the_balance) {
    // The two answers are not checked here, because the rows they leave behind are compared one by
    // one below.
    stake("match-h", player_.user_id);
    claim(player_.token);
    const auto history = store().wallet_history(player_id_, 10);
    ASSERT_EQ(history.size(), 3u);
    struct Row {
        const char* reason;
        std::string reference;
        std::int64_t change;
        std::int64_t balance;
    };
    // Each balance is the one before plus the change: 1000, 1000 - 100 = 900, 900 + 300 = 1200.
    // The gift row's reference is its gift day, the stake row's its match key.
    const std::vector<Row> expected{
        {"starting_wallet", "", 1000, 1000}, {"stake", "match-h", -100, 900}, {"daily_gift", "2027-01-15", 300, 1200}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(history[i].reason, expected[i].reason) << i;
        EXPECT_EQ(history[i].reference, expected[i].reference) << i;
        EXPECT_EQ(history[i].change, expected[i].change) << i;
        EXPECT_EQ(history[i].balance, expected[i].balance) << i;
        // The test clock is never moved here, so all three rows carry the start time.
        EXPECT_EQ(history[i].at_ms, start_ms) << i;
    }
    // The room sent by the stake() helper ends up as the detail of the stake row.
    EXPECT_EQ(history[1].detail, "Room42");
    EXPECT_EQ(history.back().balance, balance());
    EXPECT_EQ(store().wallet_history(player_id_, 1).front().reason, "daily_gift"); // the newest rows
}

// Runs each test of the fixture once per engine and names the runs after the engine.
INSTANTIATE_TEST_SUITE_P(Engines, Wallet, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

// Another process (an admin command) holds SQLite's write lock past the store's busy wait: nothing is
// down, so the relay is told the store is busy and when to try again, and the retry goes through.
TEST(WalletOnSqlite, a_stake_that_waits_out_another_writer_is_told_busy_not_unavailable) {
    // Declared first and so destroyed last, after the backend that was started on this folder.
    ScratchDir scratch;
    auto settings = test_settings(scratch.path());
    settings.service_key = relay_key;
    ApiDependencies dependencies;
    // A short busy wait of 200 ms, so the test need not sit through a long one before the store
    // gives up.
    dependencies.store = std::make_unique<store::SqliteStore>(settings.sqlite_path(), 2, std::chrono::milliseconds(200));
    RunningBackend backend(settings, std::move(dependencies));
    // Signing up writes to the database, so it has to happen before the lock below is taken.
    const auto player = sign_up_and_in(backend.port(), "Kai", "kai@x.io", "pw-secret");
    const auto stake = [&] {
        return post_form(backend.port(), stake_path, {{"match_key", "m"}, {"user_id", player.user_id}, {"room", "R"}}, relay_key);
    };

    store::SqliteConnection other_process(settings.sqlite_path());
    // Takes the write lock and keeps it while the stake is tried.
    other_process.begin(true);
    const auto busy = stake();
    EXPECT_EQ(busy.status, 503u) << busy.body;
    EXPECT_EQ(busy.json()["message"], "The database is busy; try again in a moment");
    EXPECT_EQ(busy.retry_after, "1");
    // Lets go of the lock without having changed anything; the retry could not get through before
    // this.
    other_process.rollback();

    const auto taken = stake();
    ASSERT_EQ(taken.status, 200u) << taken.body;
    // "taken" and not "already_taken": the call that was told busy had booked nothing.
    EXPECT_EQ(taken.json()["status"], "taken");
    EXPECT_EQ(taken.json()["wallet_coins"], 900);
}

} // namespace
} // namespace wickspin::api::testing
