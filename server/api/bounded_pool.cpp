/*
 * Caps a thread pool by counting a job from the moment try_post accepts it until its handler ends,
 * so waiting and running jobs share one bound.
 */
#include "server/api/bounded_pool.h"

#include <cassert>

#include <boost/asio/post.hpp>

namespace wickspin::api {

BoundedPool::BoundedPool(std::string name, std::size_t threads, std::size_t max_jobs)
    : name_(std::move(name)), threads_(threads), max_jobs_(max_jobs), pool_(threads) {
    assert(threads > 0 && max_jobs >= threads && "a bounded pool needs a thread and room for a job on each");
}

// Left to itself, the thread pool's destructor would stop it and abandon jobs still waiting;
// joining first lets them run.
BoundedPool::~BoundedPool() { join(); }

bool BoundedPool::try_post(std::function<void()> job) {
    if (joined_.load() || jobs_.fetch_add(1) >= max_jobs_) {
        jobs_.fetch_sub(1);
        refused_.fetch_add(1);
        return false;
    }
    boost::asio::post(pool_, [this, job = std::move(job)] {
        // The job's place is free again once it ends, whether or not it threw.
        struct Release {
            std::atomic<std::size_t>& jobs;
            ~Release() { jobs.fetch_sub(1); }
        } release{jobs_};
        job();
    });
    return true;
}

void BoundedPool::join() {
    joined_.store(true);
    pool_.join();
}

} // namespace wickspin::api
