/*
 * Gets local time from the page, which fills seven numbers that are returned in the same order.
 */
#include "client/platform/web/browser_local_clock.h"

#include "client/platform/web/page_platform.h"

namespace wickspin::app {

game::LocalDateTime BrowserLocalClock::Now() const {
    // These values, midnight on 1 January 1970, stand wherever the page writes nothing.
    int parts[7] = {1970, 1, 1, 0, 0, 0, 0};
    wickspin_local_time(parts);
    return {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
}

} // namespace wickspin::app
