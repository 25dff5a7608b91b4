#pragma once

#include <functional>
#include <memory>

#include "server/api/api_message.h"
#include "server/api/metrics.h"

namespace wickspin::api {

// What answers the requests of an HTTP listener: the game backend's router, or the operator
// console's. dispatch() calls `done` exactly once, from any thread.
class RequestHandler {
public:
    using Done = std::function<void(ApiResponse)>;
    RequestHandler() = default;
    RequestHandler(const RequestHandler&) = delete;
    RequestHandler& operator=(const RequestHandler&) = delete;
    virtual ~RequestHandler() = default;
    virtual void dispatch(ApiRequest request, Done done) = 0;
    // Where its connections are counted; shared so that connections outliving the handler (queued
    // on a stopped io_context) can still count.
    virtual std::shared_ptr<Metrics> shared_metrics() const = 0;
};

} // namespace wickspin::api
