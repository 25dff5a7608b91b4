#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/store/store_ids.h"

namespace wickspin::store {

// Events counted per key in a window from `start_ms` to `ends_ms`, kept in the database so that
// every node on it counts together (the sign-in and reset limits of several api nodes).
struct CountWindow {
    std::string key;
    TimeMs start_ms = 0;
    TimeMs ends_ms = 0;
    int events = 0;  // every event of the window, those still pending included
    int pending = 0; // events not yet settled

    // Whether the window counts at `now_ms`: it has events and has begun and not yet ended.
    [[nodiscard]] bool is_open(TimeMs now_ms) const { return events > 0 && start_ms <= now_ms && now_ms < ends_ms; }
};

// Whether `key` is `prefix`, then text without a space, then `suffix`: a key of one account from
// any address, where address groups hold no space.
inline bool is_key_around(const std::string& key, const std::string& prefix, const std::string& suffix) {
    return key.size() >= prefix.size() + suffix.size() && key.starts_with(prefix) && key.ends_with(suffix) &&
           key.find(' ', prefix.size()) >= key.size() - suffix.size();
}

class CountWindowStore {
public:
    CountWindowStore() = default;
    CountWindowStore(const CountWindowStore&) = delete;
    CountWindowStore& operator=(const CountWindowStore&) = delete;
    virtual ~CountWindowStore() = default;

    // One transaction holding the rows of `keys` locked (in one fixed order, so two calls never
    // wait on each other): their windows are read (a key with none reads as no events), `change`
    // alters them in place, and what it leaves is written back; a window left without events is
    // deleted. `change` only computes: it must not call the store. Now and then (once a minute)
    // the windows that ended by `now` are deleted first, so keys from a spray of addresses or
    // e-mails do not pile up.
    virtual void change_count_windows(const std::vector<std::string>& keys, TimeMs now,
                                      const std::function<void(std::vector<CountWindow>&)>& change) = 0;
    // Deletes every window whose key is `prefix`, then text without a space, then `suffix` (an
    // operator lifting the limits on one account, from any address); answers how many there were.
    virtual int forget_count_windows(const std::string& prefix, const std::string& suffix) = 0;
};

} // namespace wickspin::store
