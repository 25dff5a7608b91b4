#pragma once

#include <mutex>
#include <unordered_map>

#include "server/store/count_window_store.h"

namespace wickspin::api {

// Count windows in this process's memory, for one node on its own (SQLite): the same changes the
// database's windows take, under one lock, so a limit reads alike kept here or shared.
class InMemoryCountWindows final : public store::CountWindowStore {
public:
    void change_count_windows(const std::vector<std::string>& keys, store::TimeMs now,
                              const std::function<void(std::vector<store::CountWindow>&)>& change) override;
    int forget_count_windows(const std::string& prefix, const std::string& suffix) override;

private:
    std::mutex mutex_;
    std::unordered_map<std::string, store::CountWindow> windows_;
    store::TimeMs last_sweep_ms_ = 0;
};

} // namespace wickspin::api
