#include "bench/relay/load_fleet.h"

#include <random>

namespace wickspin::bench {

LoadFleet::LoadFleet(int threads, std::chrono::milliseconds spin_interval, int max_in_flight)
    : work_(boost::asio::make_work_guard(io_)), spin_interval_(spin_interval), max_in_flight_(max_in_flight) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

LoadFleet::~LoadFleet() { stop(); }

void LoadFleet::open_room(std::string name, const boost::asio::ip::tcp::endpoint (&servers)[2],
                          const boost::asio::ip::address (&sources)[2], Clock::time_point deadline) {
    auto room = std::make_shared<LoadRoom>();
    room->name = std::move(name);
    std::shared_ptr<LoadBot> pair[2];
    for (int member = 0; member < 2; ++member) {
        pair[member] =
            std::make_shared<LoadBot>(io_, totals_, room, member == 0, servers[member], sources[member], spin_interval_);
    }
    pair[0]->set_partner(pair[1]);
    for (auto& bot : pair) {
        while (totals_.connecting >= max_in_flight_ && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++totals_.connecting;
        bot->start();
        bots_.push_back(bot);
    }
    creators_.push_back(pair[0]);
}

void LoadFleet::start_spinning(unsigned seed) {
    totals_.spinning = true;
    std::mt19937 spread(seed);
    std::uniform_int_distribution<long long> offset(0, spin_interval_.count() - 1);
    for (auto& creator : creators_) creator->start_spinning(std::chrono::milliseconds(offset(spread)));
}

void LoadFleet::stop() {
    if (stopped_) return;
    stopped_ = true;
    for (auto& bot : bots_) bot->stop();
    work_.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    io_.stop();
    for (auto& thread : threads_) thread.join();
}

} // namespace wickspin::bench
