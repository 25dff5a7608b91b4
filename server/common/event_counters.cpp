/*
 * Keeps this process's event counts and writes them as Prometheus text. Each family is a static
 * inside its own function, built by the first count or render to reach it; C++ runs that
 * construction once even when several threads arrive together. The count functions turn an outcome
 * into an index into its family, and the two render functions join the families of one role.
 */
#include "server/common/event_counters.h"

#include <fmt/format.h>

namespace wickspin::server {

// counts_ is declared after values_, so it takes its size from the member already filled;
// make_unique starts each count at 0.
CounterFamily::CounterFamily(std::string name, std::string help, std::string label, std::vector<std::string> values)
    : name_(std::move(name)), help_(std::move(help)), label_(std::move(label)), values_(std::move(values)),
      counts_(std::make_unique<std::atomic<std::uint64_t>[]>(values_.size())) {}

// A labelled line reads, for instance, wickspin_signin_total{outcome="ok"} 0. Label values are
// written as they stand, so they must hold no quote, backslash or newline. The counts are read one
// by one, not as one snapshot.
std::string CounterFamily::render() const {
    std::string out = fmt::format("# HELP {} {}\n# TYPE {} counter\n", name_, help_, name_);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (label_.empty()) {
            out += fmt::format("{} {}\n", name_, count(i));
        } else {
            out += fmt::format("{}{{{}=\"{}\"}} {}\n", name_, label_, values_[i], count(i));
        }
    }
    return out;
}

namespace {

// The values must keep the order of SignInOutcome, whose number is the index: `limited` is 2 and
// counts in the third series. add() does not check the index. stakes() and hellos_refused() depend
// on their enums in the same way.
CounterFamily& sign_ins() {
    static CounterFamily family("wickspin_signin_total", "Sign-ins with a password, by outcome (limited: refused by the limits).",
                                "outcome", {"ok", "failed", "limited"});
    return family;
}
// The one empty value makes the single slot, index 0, that count_tournament_match_decided adds to.
CounterFamily& matches_decided() {
    static CounterFamily family("wickspin_tournament_matches_decided_total", "Tournament matches whose result was recorded.", "",
                                {""});
    return family;
}
CounterFamily& tournaments_finished() {
    static CounterFamily family("wickspin_tournaments_finished_total", "Tournament editions played to their champion.", "", {""});
    return family;
}
CounterFamily& stakes() {
    static CounterFamily family("wickspin_relay_stakes_total",
                                "Match stakes the relay asked of the backend, by outcome (failed: no answer after retries).",
                                "outcome", {"taken", "refused", "failed"});
    return family;
}
CounterFamily& matches_started() {
    static CounterFamily family("wickspin_relay_matches_started_total", "Matches between two players started in a room.", "",
                                {""});
    return family;
}
CounterFamily& hellos_refused() {
    static CounterFamily family("wickspin_relay_hellos_refused_total", "Hellos refused, by reason.", "reason",
                                {"version_mismatch", "wrong_app", "user_refused"});
    return family;
}
CounterFamily& heartbeat_timeouts() {
    static CounterFamily family("wickspin_relay_heartbeat_timeouts_total",
                                "Connections closed for silence past the heartbeat time-out.", "", {""});
    return family;
}

} // namespace

void count_sign_in(SignInOutcome outcome) { sign_ins().add(static_cast<std::size_t>(outcome)); }
void count_tournament_match_decided() { matches_decided().add(0); }
void count_tournament_finished() { tournaments_finished().add(0); }
void count_stake(StakeOutcome outcome) { stakes().add(static_cast<std::size_t>(outcome)); }
void count_match_started() { matches_started().add(0); }
void count_hello_refused(HelloRefusal reason) { hellos_refused().add(static_cast<std::size_t>(reason)); }
void count_heartbeat_timeout() { heartbeat_timeouts().add(0); }

// Rendering also builds a family not yet used, so its series show 0 before the first event.
std::string render_api_events() { return sign_ins().render() + matches_decided().render() + tournaments_finished().render(); }

std::string render_relay_events() {
    return stakes().render() + matches_started().render() + hellos_refused().render() + heartbeat_timeouts().render();
}

} // namespace wickspin::server
