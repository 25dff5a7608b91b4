// wickspin-soak: bots that sign in, meet, play and leave, round after round, against one running
// server (relay and api), for a set time; prints the server's resident memory and open descriptors
// at every sample, and every error a bot met. Nothing is asserted but the exit code: 0 only when no
// bot met an error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "bench/relay/process_usage.h"
#include "bench/soak/soak_bot.h"

namespace {

using namespace std::chrono_literals;
using namespace wickspin::bench;
using Clock = std::chrono::steady_clock;

// One reading of the server, kept after printing so that the drift figures can be worked out once
// the bots have stopped.
struct Sample {
    double at_seconds;
    ProcessUsage usage;
    long long matches;
    long long errors;
};

} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    SoakTarget target;
    int bots = 40;
    int sources = 16;
    double seconds = 60;
    double sample_seconds = 10;
    double warm_up_seconds = 30;
    int server_pid = 0;
    CLI::App app{"Soak for the Wickspin server: bots sign in, meet, play and leave, round after round"};
    app.add_option("--host", host, "server address (127.0.0.1)");
    app.add_option("--relay-port", target.relay_port, "relay port")->required();
    app.add_option("--api-port", target.api_port, "api port")->required();
    app.add_option("--bots", bots, "players, each on a thread of its own")->check(CLI::Range(2, 2000));
    app.add_option("--sources", sources, "loopback source addresses 127.0.0.2... the bots spread over")
        ->check(CLI::Range(1, 250));
    app.add_option("--seconds", seconds, "how long the bots play")->check(CLI::Range(1.0, 86'400.0));
    app.add_option("--sample-seconds", sample_seconds, "time between samples of the server")->check(CLI::Range(0.5, 3600.0));
    app.add_option("--warm-up-seconds", warm_up_seconds, "samples before this are left out of the drift figures");
    app.add_option("--spins", target.spins_per_player, "spins each player asks for in a match")->check(CLI::Range(1, 100));
    app.add_option("--server-pid", server_pid, "server process to read memory and descriptors of (/proc)")->required();
    CLI11_PARSE(app, argc, argv);
    target.host = boost::asio::ip::make_address(host);

    SoakTotals totals;
    std::vector<std::jthread> threads;
    for (int i = 0; i < bots; ++i) {
        const auto source = boost::asio::ip::make_address_v4(0x7F000002U + static_cast<unsigned>(i % sources));
        threads.emplace_back([i, target, source, &totals] { SoakBot(i, target, source, totals).run(); });
    }

    std::vector<Sample> samples;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::printf("%8s %12s %12s %10s %10s %10s %8s\n", "seconds", "rss_kib", "descriptors", "matches", "spins", "api_calls",
                "errors");
    for (auto next = start; next <= end;
         next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sample_seconds))) {
        std::this_thread::sleep_until(next);
        const auto usage = read_process_usage(static_cast<pid_t>(server_pid));
        if (!usage) {
            std::cerr << "the server (pid " << server_pid << ") is gone\n";
            totals.errors += 1;
            break;
        }
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        samples.push_back({at, *usage, totals.matches.load(), totals.errors.load()});
        std::printf("%8.0f %12ld %12ld %10lld %10lld %10lld %8lld\n", at, usage->resident_kib, usage->descriptors,
                    totals.matches.load(), totals.spins.load(), totals.api_calls.load(), totals.errors.load());
        std::fflush(stdout);
    }
    totals.stopping = true;
    threads.clear();

    const auto warm =
        std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.at_seconds >= warm_up_seconds; });
    if (warm != samples.end()) {
        const auto [low_rss, high_rss] = std::minmax_element(
            warm, samples.end(), [](const Sample& a, const Sample& b) { return a.usage.resident_kib < b.usage.resident_kib; });
        const auto [low_fd, high_fd] = std::minmax_element(
            warm, samples.end(), [](const Sample& a, const Sample& b) { return a.usage.descriptors < b.usage.descriptors; });
        std::printf("after warm-up (%.0f s on): resident %ld..%ld KiB (first %ld, last %ld), descriptors %ld..%ld (first %ld, "
                    "last %ld)\n",
                    warm->at_seconds, low_rss->usage.resident_kib, high_rss->usage.resident_kib, warm->usage.resident_kib,
                    samples.back().usage.resident_kib, low_fd->usage.descriptors, high_fd->usage.descriptors,
                    warm->usage.descriptors, samples.back().usage.descriptors);
    }
    // The match rate of the first and of the last minute (whole samples), to show whether the server
    // slows as its tables grow.
    if (samples.size() >= 2 && samples.back().at_seconds >= 120) {
        const auto rate_between = [&](double from, double to) {
            const auto first =
                std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.at_seconds >= from - 1; });
            const auto last = std::find_if(first, samples.end(), [&](const Sample& s) { return s.at_seconds >= to - 1; });
            if (first == samples.end() || last == samples.end() || last->at_seconds <= first->at_seconds) return 0.0;
            return static_cast<double>(last->matches - first->matches) / (last->at_seconds - first->at_seconds);
        };
        const double end_at = samples.back().at_seconds;
        const double first_minute = rate_between(0, 60);
        const double last_minute = rate_between(end_at - 60, end_at);
        std::printf("matches per second: first minute %.1f, last minute (%.0f to %.0f s) %.1f: %.2f of the first\n", first_minute,
                    end_at - 60, end_at, last_minute, first_minute > 0 ? last_minute / first_minute : 0.0);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("bots %d, %.0f s: %lld matches played by a bot (%.1f per second), %lld spins, %lld stakes taken, %lld api calls, "
                "%lld rounds without a partner, %lld starts called off, %lld errors\n",
                bots, elapsed, totals.matches.load(), static_cast<double>(totals.matches) / elapsed, totals.spins.load(),
                totals.stakes.load(), totals.api_calls.load(), totals.unmatched.load(), totals.called_off.load(),
                totals.errors.load());
    return totals.errors == 0 ? 0 : 3;
}
