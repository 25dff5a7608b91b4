#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wickspin::server {

// A counter family of Prometheus text with its label's every value known from the start, so each
// series is shown from 0 and increase() sees a family's first events. Lock-free.
class CounterFamily {
public:
    // `label` empty: one series without labels (`values` then holds one empty name).
    CounterFamily(std::string name, std::string help, std::string label, std::vector<std::string> values);
    void add(std::size_t value) { counts_[value].fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t count(std::size_t value) const { return counts_[value].load(std::memory_order_relaxed); }
    std::string render() const;

private:
    std::string name_;
    std::string help_;
    std::string label_;
    std::vector<std::string> values_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;
};

// What happens in this process that an operator alerts on, by role. Each is counted where it happens
// and shown on /metrics: the api's families on the api's, the relay's on the relay's (and on the
// api's too when both roles run in one process).
enum class SignInOutcome : std::size_t { ok, failed, limited };
enum class StakeOutcome : std::size_t { taken, refused, failed };
enum class HelloRefusal : std::size_t { version_mismatch, wrong_app, user_refused };

void count_sign_in(SignInOutcome outcome);
void count_tournament_match_decided();
void count_tournament_finished();
void count_stake(StakeOutcome outcome);
void count_match_started();
void count_hello_refused(HelloRefusal reason);
void count_heartbeat_timeout();

std::string render_api_events();
std::string render_relay_events();

} // namespace wickspin::server
