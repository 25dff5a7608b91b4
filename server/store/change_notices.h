#pragma once

#include <functional>

namespace wickspin::store {

// Notices of the changes that other processes make to the rows this one keeps copies of (other api
// nodes, an admin command), so a copy can be trusted without asking the database each time.
class ChangeNotices {
public:
    ChangeNotices() = default;
    ChangeNotices(const ChangeNotices&) = delete;
    ChangeNotices& operator=(const ChangeNotices&) = delete;
    virtual ~ChangeNotices() = default;

    // Whether notices are being heard now. While this is false a notice may be missed, and a copy
    // must be checked against the database instead.
    virtual bool heard() const = 0;
};

// What a listener calls on each notice, and whenever it starts hearing them again (notices sent
// while it was not listening are lost): the copies are stale. It runs on the listener's thread.
using ChangeCallback = std::function<void()>;

} // namespace wickspin::store
