#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wickspin::api {

// Request counters per endpoint and status and latency histograms per endpoint, shown at /metrics in
// Prometheus text with every series from 0, beside the process's figures and the api's events
// (server/common). Lock-free: counting is on every request's path.
class Metrics {
public:
    explicit Metrics(std::vector<std::string> endpoint_names);

    void count(std::size_t endpoint, unsigned status, std::int64_t micros);
    void job_started() { ++jobs_in_flight_; }
    void job_finished() { --jobs_in_flight_; }
    void connection_opened() {
        ++connections_;
        connections_total_.fetch_add(1, std::memory_order_relaxed);
    }
    void connection_closed() { --connections_; }
    // The node these figures are of, shown as wickspin_node_info{node=...,role="api"} so that a
    // dashboard over several nodes can tell them apart.
    void describe_node(std::string node);
    // More text for /metrics from another part of the node (the relay's rooms, connections and
    // redirects, when it runs beside the api): `section` renders complete Prometheus lines.
    void add_section(std::function<std::string()> section);
    std::string render() const;

private:
    static constexpr std::array<unsigned, 12> tracked_statuses{200, 400, 401, 403, 404, 405, 413, 415, 429, 500, 503, 0};
    // Upper bounds of the latency buckets, in microseconds (the histogram's le, in seconds).
    static constexpr std::array<std::int64_t, 13> bucket_micros{
        1'000, 2'500, 5'000, 10'000, 25'000, 50'000, 100'000, 250'000, 500'000, 1'000'000, 2'500'000, 5'000'000, 10'000'000};
    struct PerEndpoint {
        std::array<std::atomic<std::uint64_t>, tracked_statuses.size()> by_status{};
        std::array<std::atomic<std::uint64_t>, bucket_micros.size()> by_bucket{}; // each bucket alone, not cumulative
        std::atomic<std::uint64_t> micros_sum{0};
    };
    void render_requests(std::string& out) const;

    std::vector<std::string> names_;
    std::unique_ptr<PerEndpoint[]> endpoints_;
    std::atomic<std::int64_t> jobs_in_flight_{0};
    std::atomic<std::int64_t> connections_{0};
    std::atomic<std::uint64_t> connections_total_{0};
    mutable std::mutex sections_mutex_;
    std::string node_;
    std::vector<std::function<std::string()>> sections_;
};

} // namespace wickspin::api
