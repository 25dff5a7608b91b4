#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace wickspin::testsupport {

// A thread that stands for one device in a test: everything that touches the device (its engine,
// its per-device game record) runs on it through Run, which waits for the result.
class DeviceThread {
public:
    DeviceThread();
    ~DeviceThread();
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    template <class F> auto Run(F&& task) -> decltype(task()) {
        using Result = decltype(task());
        std::packaged_task<Result()> job(std::forward<F>(task));
        auto result = job.get_future();
        Post([&job] { job(); });
        return result.get();
    }

private:
    void Post(std::function<void()> task);
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

} // namespace wickspin::testsupport
