// wickspin-relay-load: holds N WebSocket players against a running relay in rooms of two that spin
// as players do, and prints what it measured of the relay. Every phase is bounded in time.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "bench/relay/load_fleet.h"
#include "bench/relay/load_phases.h"
#include "bench/relay/process_usage.h"

namespace {

using namespace std::chrono_literals;
using namespace wickspin::bench;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// The initial values stand for flags that are not given, since CLI11 writes into these fields only
// when it parses one. A server_pid of 0 means that no process is measured, and the memory and CPU
// section is then left out of the report.
struct Options {
    std::string host = "127.0.0.1";
    unsigned short port = 7350;
    int connections = 1000;
    int sources = 16;
    std::string first_source = "127.0.0.2";
    std::string room_prefix = "load-";
    int threads = 4;
    int max_in_flight = 512;
    double spin_seconds = 20;
    double spin_interval_seconds = 4;
    double setup_limit_seconds = 180;
    double idle_seconds = 5;
    int server_pid = 0;
};

// Turns pid 0 into nullopt, so main can take a reading at each phase boundary without a check of
// its own. The report tests all the readings together at the end.
std::optional<ProcessUsage> usage_of(int pid) { return pid > 0 ? read_process_usage(static_cast<pid_t>(pid)) : std::nullopt; }

} // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"Load for the Wickspin relay: rooms of two bots that spin every few seconds"};
    app.add_option("--host", options.host, "relay address (127.0.0.1)");
    app.add_option("--port", options.port, "relay port");
    app.add_option("-n,--connections", options.connections, "players to hold (rounded down to even)")
        ->check(CLI::Range(2, 1'000'000));
    app.add_option("--sources", options.sources, "source addresses (from --first-source on) to spread ports over")
        ->check(CLI::Range(1, 250));
    app.add_option("--first-source", options.first_source, "the first of the source addresses");
    app.add_option("--room-prefix", options.room_prefix, "names of the rooms, before their number (beside another load)");
    app.add_option("--threads", options.threads, "I/O threads of this tool")->check(CLI::Range(1, 64));
    app.add_option("--in-flight", options.max_in_flight, "connections being opened at once")->check(CLI::Range(1, 100'000));
    app.add_option("--spin-seconds", options.spin_seconds, "length of the spinning phase")->check(CLI::Range(1.0, 600.0));
    app.add_option("--spin-interval", options.spin_interval_seconds, "seconds between spins of a room")
        ->check(CLI::Range(0.05, 60.0));
    app.add_option("--setup-limit", options.setup_limit_seconds, "longest wait for connecting and pairing")
        ->check(CLI::Range(1.0, 3600.0));
    app.add_option("--idle-seconds", options.idle_seconds, "quiet phase over which idle CPU is read")
        ->check(CLI::Range(0.5, 600.0));
    app.add_option("--server-pid", options.server_pid, "relay process to read memory and CPU of (/proc)");
    CLI11_PARSE(app, argc, argv);

    // Integer division drops an odd player: 1001 connections give 500 rooms and 1000 players. The
    // waits below compare against players, a total that whole rooms can reach.
    const int rooms = options.connections / 2;
    const int players = rooms * 2;
    // Each player holds a socket, and the extra 32 leave room for the other descriptors of this
    // process. Failing here ends the run before a connection is opened.
    if (!raise_descriptor_limit(static_cast<rlim_t>(players) + 32)) {
        std::cerr << "cannot raise the descriptor limit to " << players + 32 << "\n";
        return 1;
    }

    // The interval goes over as whole milliseconds, any fraction cut off: 4 s becomes 4000 ms, and
    // the smallest accepted value, 0.05 s, becomes 50 ms.
    LoadFleet fleet(options.threads, std::chrono::milliseconds(static_cast<long long>(options.spin_interval_seconds * 1000)),
                    options.max_in_flight);
    LoadTotals& totals = fleet.totals();
    const asio::ip::tcp::endpoint server(asio::ip::make_address(options.host), options.port);
    const asio::ip::tcp::endpoint servers[2] = {server, server};
    // Read before the first connection opens, as the baseline that the memory per connection is
    // measured against.
    const auto before = usage_of(options.server_pid);

    // Connect, say hello, and pair into rooms, a bounded number of connections in flight at a time.
    const auto first_source = asio::ip::make_address_v4(options.first_source).to_uint();
    const auto connect_start = Clock::now();
    // One deadline bounds opening, connecting and pairing together. The cast is needed because a
    // duration in fractional seconds does not convert implicitly to the clock's integer ticks.
    const auto setup_deadline =
        connect_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.setup_limit_seconds));
    // The clock is checked for each room, so opening ends at the deadline even when rooms are left
    // over.
    for (int room_index = 0; room_index < rooms && Clock::now() < setup_deadline; ++room_index) {
        asio::ip::address sources[2];
        for (int member = 0; member < 2; ++member) {
            const int index = room_index * 2 + member;
            sources[member] = asio::ip::make_address_v4(first_source + static_cast<unsigned>(index % options.sources));
        }
        fleet.open_room(options.room_prefix + std::to_string(room_index), servers, sources, setup_deadline);
    }
    const auto progress = [&] {
        return std::to_string(totals.connected) + " connected, " + std::to_string(totals.in_room) + " in rooms, " +
               std::to_string(totals.failed) + " failed, " + std::to_string(totals.lost) + " lost";
    };
    // Failed attempts count as settled too. Otherwise a single refused connection would hold this
    // wait until the deadline.
    wait_for(
        "connecting", [&] { return totals.connected + totals.failed >= players; }, progress, setup_deadline - Clock::now());
    // Taken before the pairing wait, so the rate of new connections does not include time spent on
    // pairing.
    const double connect_seconds = std::chrono::duration<double>(Clock::now() - connect_start).count();
    // Pairing gets at least one second even when connecting used up the limit: with 0.3 s left,
    // the wait is still 1.0 s. Lost connections count as settled because they will not enter a
    // room any more.
    wait_for(
        "pairing", [&] { return totals.in_room + totals.failed + totals.lost >= players; }, progress,
        std::chrono::duration<double>(std::max(std::chrono::duration<double>(setup_deadline - Clock::now()).count(), 1.0)));
    std::this_thread::sleep_for(1s); // let the relay settle before reading its idle memory
    // The CPU of the quiet phase is the difference between this reading and the next one.
    const auto idle_start = usage_of(options.server_pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(options.idle_seconds));
    const auto idle = usage_of(options.server_pid);
    const int held_idle = totals.connected - totals.lost;

    // Spin: every room asks once per interval, starting at a random point of the first interval.
    fleet.start_spinning(12345);
    const auto spin_start = Clock::now();
    const auto cpu_start = usage_of(options.server_pid);
    // The counter is cumulative, so its value at the start is subtracted after the phase to leave
    // only the deliveries made within it.
    const auto received_start = totals.spins_received.load();
    std::this_thread::sleep_for(std::chrono::duration<double>(options.spin_seconds));
    const auto active = usage_of(options.server_pid);
    const auto received = totals.spins_received.load() - received_start;
    // The rates divide by the time that really passed, since a sleep can last longer than asked.
    const double spin_elapsed = std::chrono::duration<double>(Clock::now() - spin_start).count();
    fleet.stop_spinning();
    // Gives spins asked just before the stop half a second to come back before the fleet is shut
    // down.
    std::this_thread::sleep_for(500ms);
    const int held_active = totals.connected - totals.lost;
    fleet.stop();

    const auto latencies = totals.both_players.sorted();
    std::printf("players asked            %d (%d rooms)\n", players, rooms);
    std::printf("connections held         %d idle, %d after spinning (%d failed to connect)\n", held_idle, held_active,
                totals.failed.load());
    std::printf("new connections / s      %.0f (connect + upgrade + hello, %d in flight)\n",
                static_cast<double>(totals.connected) / connect_seconds, options.max_in_flight);
    std::printf("spins asked              %lld in %.1f s\n", totals.spins_sent.load(), spin_elapsed);
    // A spin is delivered to both players, hence the division by two: 1000 deliveries in 20 s are
    // 50 deliveries and 25 spins per second.
    std::printf("relayed calls / s        %.0f deliveries (%.0f spins, each to both players)\n",
                static_cast<double>(received) / spin_elapsed, static_cast<double>(received) / spin_elapsed / 2);
    // Latencies are kept in microseconds, so the largest is divided by 1000. The empty check
    // avoids back() on an empty vector when no spin completed.
    std::printf("latency to both players  p50 %.3f ms  p99 %.3f ms  p999 %.3f ms  max %.3f ms (%zu spins)\n",
                LatencyRecord::percentile_ms(latencies, 0.50), LatencyRecord::percentile_ms(latencies, 0.99),
                LatencyRecord::percentile_ms(latencies, 0.999),
                latencies.empty() ? 0.0 : static_cast<double>(latencies.back()) / 1000, latencies.size());
    // One absent reading drops the whole section, because its figures are differences between
    // readings. The check on held_idle guards the division by it, and held_active has its own
    // floor of 1.
    if (before && idle_start && idle && active && cpu_start && held_idle > 0) {
        std::printf("server resident          %ld KiB before, %ld KiB idle, %ld KiB spinning\n", before->resident_kib,
                    idle->resident_kib, active->resident_kib);
        std::printf("resident per connection  %.2f KiB idle, %.2f KiB spinning\n",
                    static_cast<double>(idle->resident_kib - before->resident_kib) / held_idle,
                    static_cast<double>(active->resident_kib - before->resident_kib) / std::max(1, held_active));
        std::printf("server CPU idle          %.0f%% of one core while holding the connections quiet\n",
                    100.0 * (idle->cpu_seconds - idle_start->cpu_seconds) / options.idle_seconds);
        const double cpu = active->cpu_seconds - cpu_start->cpu_seconds;
        // Scales the quiet phase's CPU to the length of the spin phase: 0.25 s used over 5 idle
        // seconds becomes 1.0 s over 20 s of spinning.
        const double idle_share = (idle->cpu_seconds - idle_start->cpu_seconds) / options.idle_seconds * spin_elapsed;
        // Converts CPU seconds to milliseconds per 1,000 deliveries. With 40,000 received the
        // factor is 25, so 2 s of CPU reads as 50 ms, and as 25 ms once an idle share of 1 s is
        // taken off. It is 0 when nothing arrived, which avoids dividing by zero.
        const double per_thousand = received ? 1000.0 * 1000.0 / static_cast<double>(received) : 0.0;
        std::printf("server CPU               %.2f s over the spin phase (%.0f%% of one core): %.1f ms per 1,000 relayed calls,"
                    " %.1f ms without the idle share\n",
                    cpu, 100.0 * cpu / spin_elapsed, cpu * per_thousand, std::max(0.0, cpu - idle_share) * per_thousand);
    }
    // Exit code 3 tells a finished run with failed or lost connections from code 1, where the
    // descriptor limit stopped it at the start.
    return totals.failed == 0 && totals.lost == 0 ? 0 : 3;
}
