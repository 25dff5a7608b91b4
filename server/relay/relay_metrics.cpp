/*
 * Builds the relay's metrics text from the shared context: render_relay_metrics puts the node's
 * name and the process figures in front of render_relay_series, which ends with the event
 * counters. The figures are read one after another with no lock held across them, so one page may
 * mix values from slightly different moments.
 */
#include "server/relay/relay_metrics.h"

#include <fmt/format.h>

#include "server/common/event_counters.h"
#include "server/common/process_metrics.h"
#include "server/common/prometheus_text.h"

namespace wickspin::relay {

namespace {

// A room count of 3 ends as the sample line "wickspin_relay_rooms 3", after its HELP and TYPE
// lines.
void add(std::string& out, const char* name, const char* type, const char* help, std::uint64_t value) {
    out += fmt::format("# HELP {} {}\n# TYPE {} {}\n{} {}\n", name, help, name, type, name, value);
}

} // namespace

std::string render_relay_metrics(const RelayContext& context) {
    std::string out = "# HELP wickspin_node_info The node answering, by its name.\n# TYPE wickspin_node_info gauge\n";
    // Doubled braces come out of fmt as single ones.
    out += fmt::format("wickspin_node_info{{node=\"{}\",role=\"relay\"}} 1\n",
                       server::prometheus_label_value(context.settings.node_name));
    return out + server::render_process_metrics() + render_relay_series(context);
}

std::string render_relay_series(const RelayContext& context) {
    std::string out;
    add(out, "wickspin_relay_rooms", "gauge", "Rooms this node holds.", context.directory->room_count());
    add(out, "wickspin_relay_connections", "gauge", "Connections this node holds.", context.registry.size());
    add(out, "wickspin_relay_redirects_total", "counter", "Players sent to the node that holds their room.",
        context.redirects.load());
    add(out, "wickspin_relay_frames_in_total", "counter", "Frames read from clients.", context.frames_in.load());
    add(out, "wickspin_relay_frames_out_total", "counter", "Frames written to clients.", context.frames_out.load());
    return out + server::render_relay_events();
}

} // namespace wickspin::relay
