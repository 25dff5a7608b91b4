// wickspin-network-faults: two-client matches through the real relay on a bad network. Each match
// is two signed-in devices of the real client (the tests' devices, on virtual clocks), each behind a
// TCP proxy of its own; while the match is played, the proxies stall a device's line (every byte
// held for 0.5 to 5 s) or cut it (a reset, and no new connection for 0.5 to 5 s), at random balls,
// one to three times a match, from a seed. It prints what each match ended with on both devices and
// the stakes the backend's ledger holds, then a summary. Nothing is asserted; the exit status says
// whether every match ended on both devices with the same balls and opposite verdicts and each
// stake was taken once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "client/engine/log.h"
#include "client/game/match/static_string.h"
#include "client/platform/credential_stores.h"
#include "testsupport/client/online_fixture.h"
#include "testsupport/client/online_match.h"
#include "testsupport/net/tcp_proxy.h"
#include "testsupport/process/child_process.h"
#include "testsupport/server/api_test_support.h"

namespace {

using namespace wickspin;
using namespace std::chrono_literals;
using app::testing::OnlineDevice;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 0.05;
// Game time runs at fifty times real time, and at twice real time while a line is in trouble (held,
// cut, or being mended), where the reconnection's waits (game time) meet the line's (real time):
// a device's 30 s of patience is then 15 s of the line's, more than two cuts in a row take.
constexpr auto kCalmFrame = 1ms;
constexpr auto kTroubledFrame = 25ms;
constexpr double kLongestMatchSeconds = 900;

struct Fault {
    int after_ball = 0; // applied once the batters have scored this many balls
    int device = 0;     // 0: the master client (the chaser), 1: the other
    bool cut = false;   // else a stall
    std::chrono::milliseconds span{};
};

struct Outcome {
    int match = 0;
    bool began = false;
    bool decided = false; // a verdict on both devices
    bool same_balls = false;
    bool opposite = false;
    std::size_t balls = 0;
    int stalls = 0;
    int cuts = 0;
    int reconnections = 0;
    int stake_rows = 0; // the two accounts' stake rows in the backend's ledger
    double seconds = 0;
    std::string diagnosis; // for a match that did not end as it should
};

std::vector<Fault> PlanFaults(std::mt19937& random) {
    std::uniform_int_distribution<int> count(1, 3), ball(0, 10), device(0, 1), span_ms(500, 5000);
    std::bernoulli_distribution cut(0.4);
    std::vector<Fault> faults(static_cast<std::size_t>(count(random)));
    for (auto& fault : faults) fault = {ball(random), device(random), cut(random), std::chrono::milliseconds(span_ms(random))};
    std::sort(faults.begin(), faults.end(), [](const Fault& a, const Fault& b) { return a.after_ball < b.after_ball; });
    return faults;
}

// A device folder that remembers the account, so the device signs in by itself as it starts.
std::filesystem::path RememberedAccount(const std::string& email, const std::string& password) {
    auto folder = testsupport::FreshScratchFolder("network-faults-device");
    engine::Log log("bench");
    log.set_console(false);
    app::FileCredentialStore store(folder / "credentials.json", log);
    store.Set("Email", email);
    store.Set("Password", password);
    return folder;
}

int StakeRows(const app::testing::ApiProcess& api, const std::string& user_id) {
    // One operator's command at a time: each prints into the backend's one command log.
    static std::mutex one_at_a_time;
    const std::lock_guard lock(one_at_a_time);
    std::string history;
    // The operator's command reads the database the running backend writes: a busy moment is tried again.
    for (int attempt = 0; attempt < 10 && api.Admin({"wallet", "history", user_id}, &history) != 0; ++attempt) {
        std::this_thread::sleep_for(200ms);
    }
    int rows = 0;
    for (std::size_t at = history.find("\tstake\t"); at != std::string::npos; at = history.find("\tstake\t", at + 1)) ++rows;
    return rows;
}

// What a device shows and last logged, for a match that did not end as it should.
std::string Describe(const char* who, OnlineDevice& device) {
    std::string text = std::string("  ") + who + ": scene " + device.Scene() + ", verdict '" + device.verdict + "', " +
                       std::to_string(device.scored.size()) + " balls, banner '" +
                       (device.Shown("ConnectionBanner") ? device.Label("ConnectionBanner") : "") + "', status '" +
                       device.Label("Status") + "'\n";
    const auto lines = device.Run([&] { return device.engine().log().lines(); });
    for (std::size_t i = lines.size() > 25 ? lines.size() - 25 : 0; i < lines.size(); ++i) text += "    " + lines[i].text + "\n";
    return text;
}

bool ShowsReconnecting(OnlineDevice& device) {
    return device.Shown("ConnectionBanner") && device.Label("ConnectionBanner") == "Reconnecting...";
}

Outcome PlayMatch(int match, const app::testing::ApiProcess& api, const app::testing::RelayProcess& relay, unsigned seed) {
    Outcome outcome;
    outcome.match = match;
    const auto started = Clock::now();
    std::mt19937 random(seed);
    const auto faults = PlanFaults(random);

    std::vector<api::testing::SignedIn> accounts;
    std::vector<std::filesystem::path> folders;
    for (const char* side : {"a", "b"}) {
        const auto name = std::string(side) + std::to_string(match);
        const auto email = name + "@faults.example";
        accounts.push_back(api::testing::sign_up_and_in(api.port(), name, email, "password-" + name));
        folders.push_back(RememberedAccount(email, "password-" + name));
    }
    std::vector<std::unique_ptr<testsupport::TcpProxy>> proxies;
    std::vector<std::unique_ptr<OnlineDevice>> devices;
    for (std::size_t i = 0; i < 2; ++i) {
        proxies.push_back(std::make_unique<testsupport::TcpProxy>(relay.address()));
        devices.push_back(
            std::make_unique<OnlineDevice>("ws://" + proxies[i]->address() + "/relay", "", api.base_url(), folders[i]));
    }
    auto& master = *devices[0];
    auto& other = *devices[1];
    const std::vector<OnlineDevice*> both{&master, &other};
    const auto signed_in = [](OnlineDevice& device) {
        return device.Shown("GameModeScreen") && device.Run([] { return !game::StaticString::user_ID.empty(); });
    };
    // The sign-in's loaders take game time.
    outcome.began = app::testing::AdvanceUntil(
                        both, [&] { return signed_in(master) && signed_in(other); }, 30) &&
                    app::testing::BeginMatch(master, other);

    std::size_t next_fault = 0;
    auto trouble_until = Clock::now();
    std::vector<bool> reconnecting(2, false);
    std::size_t asked_at = static_cast<std::size_t>(-1);
    double asked_time = 0;
    for (double t = 0; outcome.began && t < kLongestMatchSeconds; t += kFrame) {
        if (!master.verdict.empty() && !other.verdict.empty()) break;
        const std::size_t played = std::max(master.scored.size(), other.scored.size());
        if (next_fault < faults.size() && played >= static_cast<std::size_t>(faults[next_fault].after_ball)) {
            const auto& fault = faults[next_fault++];
            auto& proxy = *proxies[static_cast<std::size_t>(fault.device)];
            if (fault.cut) {
                proxy.Cut(fault.span);
                ++outcome.cuts;
            } else {
                proxy.Hold(fault.span);
                ++outcome.stalls;
            }
            trouble_until = Clock::now() + fault.span + 2s;
        }
        // The batter asks for the next ball once it has its last; a request lost with a cut line
        // is asked again a while later, as a player would press again.
        for (auto* batter : both) {
            if (batter->Turning() || !app::testing::SpinOffered(*batter)) continue;
            if (batter->spins.size() == asked_at && t - asked_time < 8) continue;
            batter->Press("SpinButton");
            asked_at = batter->spins.size();
            asked_time = t;
        }
        bool troubled = Clock::now() < trouble_until || master.spins.size() != other.spins.size();
        for (std::size_t i = 0; i < 2; ++i) {
            devices[i]->Tick(kFrame);
            const bool now = ShowsReconnecting(*devices[i]);
            if (now && !reconnecting[i]) ++outcome.reconnections;
            reconnecting[i] = now;
            troubled = troubled || now || devices[i]->Shown("ConnectionBanner");
        }
        std::this_thread::sleep_for(troubled ? kTroubledFrame : kCalmFrame);
    }
    const std::string room = app::testing::RoomOf(master);
    outcome.decided = !master.verdict.empty() && !other.verdict.empty();
    outcome.same_balls = master.scored == other.scored;
    outcome.opposite = outcome.decided && master.verdict != other.verdict;
    outcome.balls = master.scored.size();
    if (!outcome.opposite || !outcome.same_balls) {
        for (std::size_t i = 0; i < 2; ++i) outcome.diagnosis += Describe(i == 0 ? "master" : "other", *devices[i]);
    }
    devices.clear();
    proxies.clear();
    for (const auto& account : accounts) outcome.stake_rows += StakeRows(api, account.user_id);
    if (outcome.began && outcome.stake_rows != 2) {
        // What the relay logged of this match's stakes.
        std::istringstream log(relay.Log());
        for (std::string line; std::getline(log, line);) {
            if (line.find("stake") != std::string::npos && line.find(room) != std::string::npos)
                outcome.diagnosis += "  " + line + "\n";
        }
    }
    for (const auto& folder : folders) std::filesystem::remove_all(folder);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return outcome;
}

} // namespace

int main(int argc, char** argv) {
    int matches = 100;
    int lanes = 4;
    unsigned seed = 1;
    int only = -1;
    CLI::App cli{"Two-client matches through the real relay with stalled and cut lines"};
    cli.add_option("--match", only, "play only the match of this number (its faults as in the whole run)");
    cli.add_option("--matches", matches, "matches to play")->check(CLI::PositiveNumber);
    cli.add_option("--lanes", lanes, "matches played at once, each lane on a relay of its own")->check(CLI::PositiveNumber);
    cli.add_option("--seed", seed, "seed of the faults");
    CLI11_PARSE(cli, argc, argv);

    const auto started = Clock::now();
    app::testing::ApiProcess api;
    std::vector<Outcome> outcomes(static_cast<std::size_t>(matches));
    std::atomic<int> next{0};
    std::mutex print;
    std::vector<std::thread> workers;
    for (int lane = 0; lane < lanes; ++lane) {
        workers.emplace_back([&] {
            const app::testing::RelayProcess relay(api.address());
            for (int match = next++; match < matches; match = next++) {
                if (only >= 0 && match != only) continue;
                auto& outcome = outcomes[static_cast<std::size_t>(match)];
                outcome = PlayMatch(match, api, relay, seed * 1000003U + static_cast<unsigned>(match));
                const std::lock_guard lock(print);
                std::printf("match %3d: %s, %2zu balls, %s, %s, %d stalls, %d cuts, %d reconnections, %d stakes, %.1f s\n", match,
                            outcome.decided ? "decided on both" : "NOT DECIDED", outcome.balls,
                            outcome.same_balls ? "same balls" : "DIFFERENT BALLS",
                            outcome.opposite ? "opposite verdicts" : "NOT OPPOSITE", outcome.stalls, outcome.cuts,
                            outcome.reconnections, outcome.stake_rows, outcome.seconds);
                if (!outcome.diagnosis.empty()) std::printf("%s", outcome.diagnosis.c_str());
                std::fflush(stdout);
            }
        });
    }
    for (auto& worker : workers) worker.join();

    int decided = 0, same = 0, opposite = 0, stalls = 0, cuts = 0, reconnections = 0, stakes = 0, stakes_due = 0;
    std::size_t balls = 0;
    std::vector<double> seconds;
    if (only >= 0) outcomes = {outcomes[static_cast<std::size_t>(only)]};
    matches = static_cast<int>(outcomes.size());
    for (const auto& outcome : outcomes) {
        decided += outcome.decided ? 1 : 0;
        same += outcome.same_balls && outcome.decided ? 1 : 0;
        opposite += outcome.opposite ? 1 : 0;
        balls += outcome.balls;
        stalls += outcome.stalls;
        cuts += outcome.cuts;
        reconnections += outcome.reconnections;
        stakes += outcome.stake_rows;
        stakes_due += outcome.began ? 2 : 0;
        seconds.push_back(outcome.seconds);
    }
    std::sort(seconds.begin(), seconds.end());
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("\nmatches %d (seed %u, %d lanes): decided on both %d, same balls %d, opposite verdicts %d; %zu balls\n", matches,
                seed, lanes, decided, same, opposite, balls);
    std::printf("faults: %d stalls, %d cuts; reconnections %d\n", stalls, cuts, reconnections);
    std::printf("stakes in the ledger %d of %d due (one per player of each match begun)\n", stakes, stakes_due);
    std::printf("seconds per match: median %.1f, longest %.1f; wall %.0f s\n", seconds[seconds.size() / 2], seconds.back(), wall);
    const bool sound = decided == matches && same == matches && opposite == matches && stakes == stakes_due;
    return sound ? 0 : 1;
}
