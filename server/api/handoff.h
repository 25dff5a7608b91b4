#pragma once

#include <functional>
#include <variant>

#include "server/api/api_message.h"
#include "server/api/bounded_pool.h"

namespace wickspin::api {

// The rest of an endpoint's work, to run on a pool of its own (the hashing queue, the outside
// calls) once the quick checks on the worker have passed; `busy` is the answer when that pool is full.
struct Handoff {
    BoundedPool* pool = nullptr;
    std::function<ApiResponse()> work;
    ApiResponse busy;
};

// What an endpoint answers on the worker: its answer, or the work it hands on.
using Outcome = std::variant<ApiResponse, Handoff>;

} // namespace wickspin::api
