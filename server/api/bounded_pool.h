#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include <boost/asio/thread_pool.hpp>

namespace wickspin::api {

// Threads of their own for one kind of slow work (argon2id hashing, calls to outside services),
// with a bound on the jobs it holds at once, running or waiting: past it a job is refused at once,
// so a flood of that work waits on nobody else's threads and queues no deeper than the bound.
class BoundedPool {
public:
    BoundedPool(std::string name, std::size_t threads, std::size_t max_jobs);
    ~BoundedPool();
    BoundedPool(const BoundedPool&) = delete;
    BoundedPool& operator=(const BoundedPool&) = delete;

    // Queues `job` unless the pool already holds max_jobs; answers whether it was queued.
    [[nodiscard]] bool try_post(std::function<void()> job);
    // Lets the queued jobs finish and the threads end; no job is taken after it.
    void join();

    const std::string& name() const { return name_; }
    std::size_t threads() const { return threads_; }
    std::size_t jobs() const { return jobs_.load(); }
    std::size_t refused() const { return refused_.load(); }

private:
    std::string name_;
    std::size_t threads_;
    std::size_t max_jobs_;
    std::atomic<std::size_t> jobs_{0};
    std::atomic<std::size_t> refused_{0};
    std::atomic<bool> joined_{false};
    boost::asio::thread_pool pool_;
};

} // namespace wickspin::api
