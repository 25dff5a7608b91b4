#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/api/api_message.h"

namespace wickspin::api {

// What /healthz reports: named checks of what this node needs to reach (the database; the cluster's
// Redis when one is set up), each answering whether it is reachable now. Checks may be added while
// the node serves; each runs on a worker thread, one after another, at every /healthz request.
class HealthChecks {
public:
    using Check = std::function<bool()>;

    void add(std::string name, Check check);
    // 200 with status "1" when every check passes, else 503 with status "0"; `checks` names each
    // one's state ("ok" or "unreachable"). A check that throws is unreachable.
    ApiResponse answer() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Check>> checks_;
};

} // namespace wickspin::api
