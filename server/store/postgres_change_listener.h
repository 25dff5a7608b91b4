#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "server/store/change_notices.h"

namespace wickspin::store {

// PostgreSQL's LISTEN on a channel, on a connection and a thread of its own. Each notice whose
// payload is this connection's schema (a test database holds many) calls `changed`; so does every
// (re)connection, since notices sent while it was away are lost. A lost connection is tried again
// after a pause that grows to a few seconds; `heard()` is false until it listens again.
class PostgresChangeListener final : public ChangeNotices {
public:
    PostgresChangeListener(std::string url, std::string channel, ChangeCallback changed);
    ~PostgresChangeListener() override; // stops listening, then returns
    PostgresChangeListener(const PostgresChangeListener&) = delete;
    PostgresChangeListener& operator=(const PostgresChangeListener&) = delete;

    bool heard() const override { return heard_.load(); }

private:
    void run();
    void listen_once();           // returns when stopping; throws when the connection fails
    bool pause(int milliseconds); // false when stopping

    std::string url_;
    std::string channel_;
    ChangeCallback changed_;
    std::atomic<bool> heard_{false};
    int wake_fd_ = -1; // an eventfd that stops the thread's wait
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace wickspin::store
