/*
 * Checks the retry delays of AcceptBackoff and how they are carried out on a timer. The first test
 * passes in a fixed time and looks only at the returned waits. The other two give retry a real
 * timer and count callback runs, with nothing able to complete until io.run() is called.
 */
#include <chrono>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "server/common/accept_backoff.h"

namespace wickspin::server {
namespace {

using std::chrono::milliseconds;

const boost::system::error_code out_of_descriptors = boost::asio::error::no_descriptors;

TEST(AcceptBackoff, waits_double_up_to_a_second_and_start_again_after_a_success) {
    AcceptBackoff backoff("test");
    const auto now = AcceptBackoff::Clock::now();
    std::vector<milliseconds> waits;
    // The time is the same for each failure, so the growth comes from the number of failures
    // alone: 25 doubles to 800, and the next step, 1600, is held at 1000.
    for (int i = 0; i < 8; ++i) waits.push_back(backoff.failed(out_of_descriptors, now));
    EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(25), milliseconds(50), milliseconds(100), milliseconds(200),
                                                milliseconds(400), milliseconds(800), milliseconds(1000), milliseconds(1000)}));
    backoff.succeeded(now);
    EXPECT_EQ(backoff.failed(out_of_descriptors, now), milliseconds(25));
}

TEST(AcceptBackoff, retry_accepts_again_once_the_wait_is_over) {
    boost::asio::io_context io;
    boost::asio::steady_timer timer(io);
    AcceptBackoff backoff("test");
    int accepts = 0;
    backoff.retry(out_of_descriptors, timer, [&] { ++accepts; });
    // The callback must not run inside retry itself.
    EXPECT_EQ(accepts, 0);
    io.run();
    EXPECT_EQ(accepts, 1);
}

TEST(AcceptBackoff, retry_cancelled_by_a_stop_does_not_accept_again) {
    boost::asio::io_context io;
    boost::asio::steady_timer timer(io);
    AcceptBackoff backoff("test");
    int accepts = 0;
    backoff.retry(out_of_descriptors, timer, [&] { ++accepts; });
    // A cancelled wait still completes inside io.run(), with an error, and that completion must
    // not accept.
    timer.cancel();
    io.run();
    EXPECT_EQ(accepts, 0);
}

} // namespace
} // namespace wickspin::server
