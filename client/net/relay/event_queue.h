#pragma once

#include <mutex>
#include <utility>
#include <vector>

namespace wickspin::net {

// Hands items from one thread to another: push() from the I/O thread, take_all() from the main
// thread, which never waits longer than the other side's push.
template <class Item> class EventQueue {
public:
    void push(Item item) {
        const std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }

    std::vector<Item> take_all() {
        std::vector<Item> taken;
        const std::lock_guard lock(mutex_);
        taken.swap(items_);
        return taken;
    }

private:
    std::mutex mutex_;
    std::vector<Item> items_;
};

} // namespace wickspin::net
