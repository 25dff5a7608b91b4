/*
 * Runs the registered checks in the order they were added and joins their states into one answer,
 * with the failed ones named in the message. A throwing check is caught by itself, so the rest
 * still run.
 */
#include "server/api/health_checks.h"

namespace wickspin::api {

void HealthChecks::add(std::string name, Check check) {
    std::lock_guard lock(mutex_);
    checks_.emplace_back(std::move(name), std::move(check));
}

ApiResponse HealthChecks::answer() const {
    std::vector<std::pair<std::string, Check>> checks;
    {
        // Copied so that the checks run without the lock: a slow one then does not hold up add().
        std::lock_guard lock(mutex_);
        checks = checks_;
    }
    Json states = Json::object();
    std::vector<std::string> failing;
    for (const auto& [name, check] : checks) {
        bool reachable = false;
        try {
            reachable = check();
        } catch (...) {
        }
        states[name] = reachable ? "ok" : "unreachable";
        if (!reachable) failing.push_back(name);
    }
    if (failing.empty()) return json_response(Json{{"status", "1"}, {"message", "ok"}, {"checks", states}});
    std::string message = "Unreachable:";
    for (const auto& name : failing) message += " " + name;
    return json_response(Json{{"status", "0"}, {"message", message}, {"checks", states}}, 503);
}

} // namespace wickspin::api
