/*
 * Counts answered requests in relaxed atomic slots and turns them into Prometheus text on demand.
 * Counting takes no lock, so a scrape does not hold up requests; the price is that a scrape reads
 * the counters one after another and not as one snapshot. The node's name and the extra sections
 * change under a mutex, which rendering holds just long enough to copy what it needs.
 */
#include "server/api/metrics.h"

#include <cassert>

#include <fmt/format.h>

#include "server/common/event_counters.h"
#include "server/common/process_metrics.h"
#include "server/common/prometheus_text.h"

namespace wickspin::api {

// The array is sized from names_, since the parameter has already been moved from; this relies on
// names_ being declared before endpoints_. make_unique value-initialises the slots, so counters
// start at 0. An endpoint's index is its position in this list, which stays fixed afterwards.
Metrics::Metrics(std::vector<std::string> endpoint_names)
    : names_(std::move(endpoint_names)), endpoints_(std::make_unique<PerEndpoint[]>(names_.size())) {}

// The caller passes the endpoint's index, not its name, so no lookup is needed here. The range is
// checked by the assert alone, which is gone in builds with NDEBUG.
void Metrics::count(std::size_t endpoint, unsigned status, std::int64_t micros) {
    assert(endpoint < names_.size() && "endpoint index out of the registered range");
    auto& slot = endpoints_[endpoint];
    std::size_t index = tracked_statuses.size() - 1; // the last slot counts every other status
    // The loop stops before the last slot, whose 0 is a marker and not a status. A 404 lands in
    // its own slot, while a 302 matches nothing and keeps the index of the last one.
    for (std::size_t i = 0; i + 1 < tracked_statuses.size(); ++i) {
        if (tracked_statuses[i] == status) index = i;
    }
    slot.by_status[index].fetch_add(1, std::memory_order_relaxed);
    // Bounds are inclusive, like Prometheus's le: 2,500 goes into the 2,500 bucket, 3,000 into the
    // 5,000 one. The break keeps a request in a single bucket, as rendering does the adding up.
    // Anything over 10 seconds enters no bucket and shows up only in +Inf.
    for (std::size_t b = 0; b < bucket_micros.size(); ++b) {
        if (micros <= bucket_micros[b]) {
            slot.by_bucket[b].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
    slot.micros_sum.fetch_add(static_cast<std::uint64_t>(micros), std::memory_order_relaxed);
}

void Metrics::describe_node(std::string node) {
    std::lock_guard lock(sections_mutex_);
    node_ = std::move(node);
}

void Metrics::add_section(std::function<std::string()> section) {
    std::lock_guard lock(sections_mutex_);
    sections_.push_back(std::move(section));
}

// Loops over the endpoints once per metric, because the text format wants all lines of one metric
// together under its HELP and TYPE. Endpoint names are written as they are, so they must hold no
// quote, backslash or line break.
void Metrics::render_requests(std::string& out) const {
    // Every endpoint and status from 0: a first burst of errors shows in increase().
    out += "# HELP wickspin_api_requests_total Requests answered, by endpoint and HTTP status.\n";
    out += "# TYPE wickspin_api_requests_total counter\n";
    for (std::size_t e = 0; e < names_.size(); ++e) {
        for (std::size_t s = 0; s < tracked_statuses.size(); ++s) {
            const auto value = endpoints_[e].by_status[s].load(std::memory_order_relaxed);
            const std::string code = tracked_statuses[s] ? std::to_string(tracked_statuses[s]) : "other";
            out += fmt::format("wickspin_api_requests_total{{endpoint=\"{}\",code=\"{}\"}} {}\n", names_[e], code, value);
        }
    }
    out += "# HELP wickspin_api_request_duration_seconds Time from a request read to its answer, by endpoint.\n";
    out += "# TYPE wickspin_api_request_duration_seconds histogram\n";
    for (std::size_t e = 0; e < names_.size(); ++e) {
        // Prometheus buckets are cumulative: stored counts of 4, 2 and 1 come out as 4, 6 and 7.
        std::uint64_t below = 0;
        for (std::size_t b = 0; b < bucket_micros.size(); ++b) {
            below += endpoints_[e].by_bucket[b].load(std::memory_order_relaxed);
            out += fmt::format("wickspin_api_request_duration_seconds_bucket{{endpoint=\"{}\",le=\"{}\"}} {}\n", names_[e],
                               static_cast<double>(bucket_micros[b]) / 1e6, below);
        }
        // The total is summed from the statuses, not the buckets, so that requests slower than the
        // last bound are included in +Inf and in the count.
        std::uint64_t total = 0;
        for (const auto& status : endpoints_[e].by_status) total += status.load(std::memory_order_relaxed);
        const auto seconds = static_cast<double>(endpoints_[e].micros_sum.load(std::memory_order_relaxed)) / 1e6;
        out += fmt::format("wickspin_api_request_duration_seconds_bucket{{endpoint=\"{}\",le=\"+Inf\"}} {}\n", names_[e], total);
        out += fmt::format("wickspin_api_request_duration_seconds_sum{{endpoint=\"{}\"}} {:.6f}\n", names_[e], seconds);
        out += fmt::format("wickspin_api_request_duration_seconds_count{{endpoint=\"{}\"}} {}\n", names_[e], total);
    }
    // The sum alone, under the name it had before the histogram.
    out += "# HELP wickspin_api_request_seconds_total Time spent answering, by endpoint.\n";
    out += "# TYPE wickspin_api_request_seconds_total counter\n";
    for (std::size_t e = 0; e < names_.size(); ++e) {
        const auto micros = endpoints_[e].micros_sum.load(std::memory_order_relaxed);
        out += fmt::format("wickspin_api_request_seconds_total{{endpoint=\"{}\"}} {:.6f}\n", names_[e],
                           static_cast<double>(micros) / 1e6);
    }
}

std::string Metrics::render() const {
    std::string out;
    std::vector<std::function<std::string()>> sections;
    {
        std::lock_guard lock(sections_mutex_);
        if (!node_.empty()) {
            out += "# HELP wickspin_node_info The node answering, by its name.\n";
            out += "# TYPE wickspin_node_info gauge\n";
            out += fmt::format("wickspin_node_info{{node=\"{}\",role=\"api\"}} 1\n", server::prometheus_label_value(node_));
        }
        // Copied so that the sections run after the mutex is released: a slow one does not block
        // add_section(), and one that calls back into this object does not deadlock.
        sections = sections_;
    }
    out += server::render_process_metrics();
    render_requests(out);
    out += server::render_api_events();
    out += "# HELP wickspin_api_db_jobs_in_flight Requests waiting for or using a database connection.\n";
    out += "# TYPE wickspin_api_db_jobs_in_flight gauge\n";
    out += fmt::format("wickspin_api_db_jobs_in_flight {}\n", jobs_in_flight_.load());
    out += "# HELP wickspin_api_open_connections Open HTTP connections.\n";
    out += "# TYPE wickspin_api_open_connections gauge\n";
    out += fmt::format("wickspin_api_open_connections {}\n", connections_.load());
    out += "# HELP wickspin_api_connections_total HTTP connections accepted.\n";
    out += "# TYPE wickspin_api_connections_total counter\n";
    out += fmt::format("wickspin_api_connections_total {}\n", connections_total_.load(std::memory_order_relaxed));
    for (const auto& section : sections) out += section();
    return out;
}

} // namespace wickspin::api
