// wickspin-relay-abuse: what strangers on the internet send a relay, run against a running one on
// loopback, with what the relay answered and its resident memory printed. Every phase is bounded in
// time; nothing is asserted.
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "bench/relay/abuse_bot.h"
#include "bench/relay/process_usage.h"
#include "protocol/relay_messages.h"

namespace {

using namespace std::chrono_literals;
using namespace wickspin;
using namespace wickspin::bench;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Options {
    unsigned short port = 7350;
    int server_pid = 0;
    double flood_seconds = 30;
    int rooms = 200;
};

class Run {
public:
    explicit Run(const Options& options)
        : options_(options), relay_(asio::ip::make_address("127.0.0.1"), options.port), work_(io_.get_executor()) {}

    std::shared_ptr<AbuseBot> bot(const std::string& nickname, bool reading = true, int receive_buffer = 0) {
        auto made = std::make_shared<AbuseBot>(io_, relay_, receive_buffer);
        made->start(nickname, reading);
        return made;
    }

    // Runs the bots until `done` holds or `limit` passes; returns whether it held.
    bool until(const std::function<bool()>& done, std::chrono::duration<double> limit) {
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
        while (!done()) {
            if (Clock::now() > deadline) return false;
            io_.run_one_for(10ms);
        }
        return true;
    }
    void for_a_while(std::chrono::milliseconds pause) {
        until([] { return false; }, pause);
    }

    long rss_kib() const {
        const auto usage = read_process_usage(options_.server_pid);
        return usage ? usage->resident_kib : -1;
    }

    // The relay's own counts from GET /healthz.
    std::pair<int, int> connections_and_rooms() const {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(relay_);
        http::request<http::empty_body> request{http::verb::get, "/healthz", 11};
        request.set(http::field::host, "127.0.0.1");
        http::write(socket, request);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        const auto health = nlohmann::json::parse(response.body(), nullptr, false);
        return {health.value("connections", -1), health.value("rooms", -1)};
    }

    // Waits until the relay holds no room and no connection (bots closed), then a second more.
    long rss_once_empty() {
        until([&] { return connections_and_rooms() == std::pair<int, int>{0, 0}; }, 10s);
        for_a_while(1000ms);
        return rss_kib();
    }

    const Options& options() const { return options_; }

private:
    Options options_;
    asio::io_context io_;
    tcp::endpoint relay_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
};

void print_answers(const char* who, const AbuseBot& bot) {
    std::printf("  %s: sent %lld, kept/passed %lld, refused rate_limited %lld, buffer_full %lld, too_many_errors %lld; "
                "%s (close code %d%s%s)\n",
                who, bot.flood_sent(), bot.count("rpc") + bot.count("spawned"), bot.count("rate_limited"),
                bot.count("buffer_full"), bot.count("too_many_errors"), bot.ended() ? "closed" : "still connected",
                bot.close_code(), bot.end_error().empty() ? "" : ", ", bot.end_error().c_str());
}

// One guest alone in its room sends buffered calls as fast as its socket takes them.
void buffered_flood(Run& run) {
    std::printf("== buffered calls, full speed (64 unanswered at most), one guest alone in its room, at most %.0f s\n",
                run.options().flood_seconds);
    const long before = run.rss_kib();
    auto flooder = run.bot("flooder");
    run.until([&] { return flooder->welcomed() || flooder->ended(); }, 5s);
    flooder->send(protocol::request::create_room("abuse-flood", true, true, 2));
    const auto start = Clock::now();
    // At most 64 unanswered, so that the flooder reads its echoes as fast as it sends.
    flooder->flood({protocol::request::rpc("Banner", true, {1, 2, 3}), "rpc", 0, 64});
    run.until([&] { return flooder->ended(); }, std::chrono::duration<double>(run.options().flood_seconds));
    const auto lasted =
        std::chrono::duration<double, std::milli>((flooder->ended() ? flooder->ended_at() : Clock::now()) - start);
    const long during = run.rss_kib();
    print_answers("flooder", *flooder);
    flooder->close();
    std::printf("  the flood lasted %.0f ms; relay RSS %ld KiB before, %ld KiB at its end, %ld KiB once the room is gone\n",
                lasted.count(), before, during, run.rss_once_empty());
}

// Guests that keep within the frame budget fill their rooms' buffers, stopping at the first
// refusal; a joiner then gets each replay. Shows what the buffers hold at most and that it goes.
void buffers_filled(Run& run) {
    const int rooms = run.options().rooms;
    std::printf("== %d rooms' buffers filled within the frame budget (45 calls/s each), a joiner in each\n", rooms);
    const long before = run.rss_kib();
    std::vector<std::shared_ptr<AbuseBot>> flooders;
    for (int i = 0; i < rooms; ++i) {
        flooders.push_back(run.bot("flooder"));
        flooders.back()->send(protocol::request::create_room("abuse-buffer-" + std::to_string(i), true, true, 2));
        flooders.back()->flood({protocol::request::rpc("Banner", true, {1, 2, 3}), "rpc", 45, 4, true});
    }
    run.until(
        [&] {
            for (const auto& flooder : flooders) {
                if (flooder->flooding() && !flooder->ended()) return false;
            }
            return true;
        },
        60s);
    const long full = run.rss_kib();
    std::vector<std::shared_ptr<AbuseBot>> joiners;
    for (int i = 0; i < rooms; ++i) {
        joiners.push_back(run.bot("joiner"));
        joiners.back()->send(protocol::request::join_room("abuse-buffer-" + std::to_string(i)));
        joiners.back()->send(protocol::request::ping(1));
    }
    run.until(
        [&] {
            for (const auto& joiner : joiners) {
                if (joiner->count("pong") == 0 && !joiner->ended()) return false;
            }
            return true;
        },
        30s);
    long long kept = 0;
    long long refused = 0;
    int flooders_closed = 0;
    for (const auto& flooder : flooders) {
        kept += flooder->count("rpc");
        refused += flooder->count("buffer_full") + flooder->count("rate_limited");
        flooders_closed += flooder->ended() ? 1 : 0;
    }
    long long replayed = 0;
    int joiners_stayed = 0;
    for (const auto& joiner : joiners) {
        replayed += joiner->count("rpc");
        joiners_stayed += joiner->count("pong") > 0 && !joiner->ended() ? 1 : 0;
    }
    std::printf("  kept %lld calls (%lld a room), refused %lld, flooders closed %d; joiners who got their replay and "
                "stayed %d of %d (%lld calls replayed)\n",
                kept, kept / rooms, refused, flooders_closed, joiners_stayed, rooms, replayed);
    for (const auto& bot : flooders) bot->close();
    for (const auto& bot : joiners) bot->close();
    std::printf("  relay RSS %ld KiB before, %ld KiB with the buffers full, %ld KiB once the rooms are gone\n", before, full,
                run.rss_once_empty());
}

// A player floods its room with calls to all; its opponent, on a slow link, reads nothing meanwhile.
void flood_against_slow_opponent(Run& run) {
    std::printf("== a player floods calls to all at full speed (64 unanswered at most); its opponent on a slow link (4 KiB "
                "receive buffer) reads nothing\n");
    auto opponent = run.bot("opponent", false, 4096);
    opponent->send(protocol::request::create_room("abuse-victim", true, true, 2));
    // The opponent reads nothing, so the relay's count tells when its room is there.
    run.until([&] { return run.connections_and_rooms().second == 1; }, 5s);
    auto flooder = run.bot("flooder");
    flooder->send(protocol::request::join_room("abuse-victim"));
    run.until([&] { return flooder->count("joined") > 0 || flooder->ended(); }, 5s);
    const auto start = Clock::now();
    flooder->flood({protocol::request::rpc("Flood", false, std::vector<int>(16, 1'000'000'000)), "rpc", 0, 64});
    run.until([&] { return flooder->ended() || flooder->count("player_left") > 0; }, 30s);
    const auto lasted =
        std::chrono::duration<double, std::milli>((flooder->ended() ? flooder->ended_at() : Clock::now()) - start);
    print_answers("flooder", *flooder);
    const bool opponent_dropped = flooder->count("player_left") > 0;
    flooder->close();
    opponent->start_reading();
    opponent->send(protocol::request::ping(1));
    run.until([&] { return opponent->count("pong") > 0 || opponent->ended(); }, 10s);
    std::printf("  after %.0f ms: opponent %s; it read %lld calls and %s\n", lasted.count(),
                opponent_dropped || opponent->ended() ? "DROPPED" : "stayed", opponent->count("rpc"),
                opponent->count("pong") > 0 ? "answers its ping" : "does not answer");
    opponent->close();
    run.rss_once_empty();
}

// A stranger makes a visible, open room of sixteen seats; then two players use random matchmaking.
void stranger_room(Run& run) {
    std::printf("== a stranger's visible, open room of 16 seats, then two players matched at random\n");
    auto stranger = run.bot("stranger");
    stranger->send(protocol::request::create_room("RoomforRandomOption77", true, true, 16));
    run.until([&] { return stranger->count("joined") + stranger->count("error") + stranger->count("create_failed") > 0; }, 5s);
    std::printf("  the stranger's create_room: %s\n",
                stranger->count("joined") > 0
                    ? "ROOM MADE"
                    : ("refused (" + std::string(stranger->count("bad_field") ? "bad_field" : "other") + ")").c_str());
    std::vector<std::shared_ptr<AbuseBot>> players{run.bot("alice"), run.bot("bob")};
    for (const auto& player : players) {
        player->send(protocol::request::join_random());
        run.until([&] { return player->count("joined") + player->count("join_failed") > 0; }, 5s);
        if (player->count("join_failed") > 0) {
            player->send(protocol::request::create_room("RoomforRandomOption78", true, true, 2));
            run.until([&] { return player->count("joined") > 0; }, 5s);
        }
    }
    run.until([&] { return players[0]->count("player_entered") > 0; }, 2s);
    players[1]->send(protocol::request::spin());
    run.for_a_while(300ms);
    std::printf("  alice and bob %s; the stranger got %lld of their spins\n",
                players[0]->count("player_entered") > 0 && stranger->count("player_entered") == 0 ? "met alone"
                                                                                                  : "DID NOT MEET ALONE",
                stranger->count("spin_result"));
    stranger->close();
    for (const auto& player : players) player->close();
    run.rss_once_empty();
}

// One unfragmented frame far beyond the frame limit, written whole before reading.
void huge_frames(Run& run) {
    for (const std::size_t mebibytes : {1, 8, 64}) {
        auto sender = run.bot("huge");
        sender->send_huge(mebibytes * 1024 * 1024);
        run.until([&] { return sender->ended(); }, 20s);
        std::printf("== a frame of %zu MiB: %s, close code %d%s%s\n", mebibytes,
                    sender->ended() ? "connection ended" : "NOT ENDED in 20 s", sender->close_code(),
                    sender->end_error().empty() ? "" : ", ", sender->end_error().c_str());
        sender->close();
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"What strangers send a relay, against a running one on loopback"};
    app.add_option("--port", options.port, "the relay's port on 127.0.0.1");
    app.add_option("--server-pid", options.server_pid, "the relay's process, for its resident memory")->required();
    app.add_option("--flood-seconds", options.flood_seconds, "the longest the full-speed flood goes on");
    app.add_option("--rooms", options.rooms, "rooms whose buffers are filled");
    CLI11_PARSE(app, argc, argv);
    Run run(options);
    std::printf("relay RSS at start: %ld KiB\n", run.rss_kib());
    buffered_flood(run);
    buffers_filled(run);
    flood_against_slow_opponent(run);
    stranger_room(run);
    huge_frames(run);
    return 0;
}
