/*
 * Runs posted tasks one at a time, in posting order, on a thread the object owns.
 */
#include "testsupport/client/device_thread.h"

namespace wickspin::testsupport {

DeviceThread::DeviceThread() : thread_([this] { Loop(); }) {}

DeviceThread::~DeviceThread() {
    Post({}); // an empty task ends the loop
    thread_.join();
}

void DeviceThread::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void DeviceThread::Loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !tasks_.empty(); });
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Tasks queued before the empty one have run by now, so destruction drains the queue
        // first.
        if (!task) return;
        // Called with the mutex released, so other threads can post meanwhile.
        task();
    }
}

} // namespace wickspin::testsupport
