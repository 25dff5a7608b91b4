// wickspin-cluster-load: one load process of several against relay nodes. Of the run's rooms of two
// it takes every P-th (P processes), puts each room on one node (both players on the same node, as
// the rooms of independent nodes need; with --cross-node the second player connects to the next node
// and follows its redirect, as on a cluster), connects from source addresses of its own and, once paired,
// has each room's creator ask for a spin every interval. With --control-dir it says when it is
// paired and waits for the word to spin, so that run.sh can read the nodes' idle memory and CPU
// while every process holds its connections quiet; at the end it writes its latencies there.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "bench/relay/load_fleet.h"
#include "bench/relay/load_phases.h"
#include "bench/relay/node_url.h"

namespace {

using namespace std::chrono_literals;
using namespace wickspin::bench;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

struct Options {
    std::vector<std::string> nodes;
    int connections = 1000; // of the whole run, over every process
    int processes = 1;
    int process_index = 0;
    std::string first_source; // default 127.<index + 1>.0.1
    int sources = 16;
    std::string room_prefix = "cluster-";
    int threads = 2;
    int max_in_flight = 256;
    double spin_seconds = 20;
    double spin_interval_seconds = 4;
    double setup_limit_seconds = 300;
    std::string control_dir;
    bool cross_node = false;
};

// The rooms of this process: every processes-th room of the run, on the node its number picks.
struct RoomSlice {
    int room;
    std::size_t node;
};

std::vector<RoomSlice> rooms_of(const Options& options) {
    std::vector<RoomSlice> slice;
    const int rooms = options.connections / 2;
    for (int room = options.process_index; room < rooms; room += options.processes) {
        slice.push_back({room, static_cast<std::size_t>(room / options.processes) % options.nodes.size()});
    }
    return slice;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    const auto partial = path.string() + ".partial";
    std::ofstream(partial) << text;
    std::filesystem::rename(partial, path); // whole or absent for the reader
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"One load process for Wickspin relay nodes: its slice of rooms of two that spin every few seconds"};
    app.add_option("--node", options.nodes, "a relay node, ws://ADDRESS:PORT/relay (repeat for each)")->required();
    app.add_option("-n,--connections", options.connections, "players of the whole run, over every process")
        ->check(CLI::Range(2, 10'000'000));
    app.add_option("--processes", options.processes, "load processes of the run")->check(CLI::Range(1, 200));
    app.add_option("--process-index", options.process_index, "which of them this is, from 0")->check(CLI::Range(0, 199));
    app.add_option("--first-source", options.first_source, "first source address (default 127.<index + 1>.0.1)");
    app.add_option("--sources", options.sources, "source addresses to spread the ports over")->check(CLI::Range(1, 250));
    app.add_option("--room-prefix", options.room_prefix, "names of the rooms, before their number");
    app.add_option("--threads", options.threads, "I/O threads of this process")->check(CLI::Range(1, 64));
    app.add_option("--in-flight", options.max_in_flight, "connections being opened at once")->check(CLI::Range(1, 100'000));
    app.add_option("--spin-seconds", options.spin_seconds, "length of the spinning phase")->check(CLI::Range(1.0, 3600.0));
    app.add_option("--spin-interval", options.spin_interval_seconds, "seconds between spins of a room")
        ->check(CLI::Range(0.05, 60.0));
    app.add_option("--setup-limit", options.setup_limit_seconds, "longest wait for pairing and for the word to spin")
        ->check(CLI::Range(1.0, 3600.0));
    app.add_flag("--cross-node", options.cross_node,
                 "the second player of a room connects to the next node, which sends it on (nodes of one cluster)");
    app.add_option("--control-dir", options.control_dir, "folder of paired.I, spin and latency.I shared with run.sh");
    CLI11_PARSE(app, argc, argv);
    if (options.process_index >= options.processes) {
        std::cerr << "--process-index must be below --processes\n";
        return 2;
    }
    std::vector<asio::ip::tcp::endpoint> nodes;
    for (const auto& url : options.nodes) {
        const auto endpoint = parse_node_url(url);
        if (!endpoint) {
            std::cerr << "not a node URL (ws://ADDRESS:PORT/relay): " << url << "\n";
            return 2;
        }
        nodes.push_back(*endpoint);
    }
    if (options.first_source.empty()) options.first_source = "127." + std::to_string(options.process_index + 1) + ".0.1";
    const auto first_source = asio::ip::make_address_v4(options.first_source).to_uint();

    const auto slice = rooms_of(options);
    const int players = static_cast<int>(slice.size()) * 2;
    if (!raise_descriptor_limit(static_cast<rlim_t>(players) + 32)) {
        std::cerr << "cannot raise the descriptor limit to " << players + 32 << ": use more processes\n";
        return 1;
    }

    LoadFleet fleet(options.threads, std::chrono::milliseconds(static_cast<long long>(options.spin_interval_seconds * 1000)),
                    options.max_in_flight);
    LoadTotals& totals = fleet.totals();
    const auto setup_deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.setup_limit_seconds));
    unsigned opened = 0;
    for (const auto& [room_number, node] : slice) {
        if (Clock::now() >= setup_deadline) break;
        asio::ip::address sources[2];
        for (auto& source : sources)
            source = asio::ip::make_address_v4(first_source + opened++ % static_cast<unsigned>(options.sources));
        const asio::ip::tcp::endpoint servers[2] = {nodes[node], nodes[options.cross_node ? (node + 1) % nodes.size() : node]};
        fleet.open_room(options.room_prefix + std::to_string(room_number), servers, sources, setup_deadline);
    }
    const auto progress = [&] {
        return "process " + std::to_string(options.process_index) + ": " + std::to_string(totals.connected) + " connected, " +
               std::to_string(totals.in_room) + " in rooms, " + std::to_string(totals.failed) + " failed, " +
               std::to_string(totals.lost) + " lost";
    };
    wait_for(
        "pairing", [&] { return totals.in_room + totals.failed + totals.lost >= players; }, progress,
        std::chrono::duration<double>(std::max(std::chrono::duration<double>(setup_deadline - Clock::now()).count(), 1.0)));
    const int held_idle = totals.connected - totals.lost;

    if (!options.control_dir.empty()) {
        const std::filesystem::path control(options.control_dir);
        write_file(control / ("paired." + std::to_string(options.process_index)),
                   std::to_string(held_idle) + " " + std::to_string(totals.failed.load()) + "\n");
        wait_for(
            "waiting for the word to spin", [&] { return std::filesystem::exists(control / "spin"); }, progress,
            std::chrono::duration<double>(options.setup_limit_seconds));
    }

    // Every room asks once per interval, starting at a random point of the first interval.
    fleet.start_spinning(12345 + static_cast<unsigned>(options.process_index));
    std::this_thread::sleep_for(std::chrono::duration<double>(options.spin_seconds));
    fleet.stop_spinning();
    std::this_thread::sleep_for(500ms); // the last spins' answers
    const int held_active = totals.connected - totals.lost;
    fleet.stop();

    const auto latencies = totals.both_players.sorted();
    if (!options.control_dir.empty()) {
        std::string lines;
        for (const auto micros : latencies) lines += std::to_string(micros) + "\n";
        write_file(std::filesystem::path(options.control_dir) / ("latency." + std::to_string(options.process_index)), lines);
    }
    std::printf("process %d: %d players asked (%zu rooms) on %zu nodes, %d held idle, %d after spinning, %d failed, "
                "%d redirected, %lld spins asked, %lld received, p50 %.3f ms p99 %.3f ms\n",
                options.process_index, players, slice.size(), nodes.size(), held_idle, held_active, totals.failed.load(),
                totals.redirected.load(), totals.spins_sent.load(), totals.spins_received.load(),
                LatencyRecord::percentile_ms(latencies, 0.50), LatencyRecord::percentile_ms(latencies, 0.99));
    return totals.failed == 0 && totals.lost == 0 ? 0 : 3;
}
