// The circuit in front of an outside service, on a virtual clock.
#include <gtest/gtest.h>

#include "server/api/circuit_breaker.h"

namespace wickspin::api {
namespace {

TEST(CircuitBreaker, opens_after_failures_in_a_row_then_lets_one_trial_through) {
    CircuitBreaker circuit(3, 1000);
    // Two failures, one short of the limit of 3.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(circuit.allow(0));
        circuit.failed(0);
    }
    ASSERT_TRUE(circuit.allow(0));
    circuit.succeeded(); // a success breaks the row
    // Had the success not reset the count, the first failure here would be the third and the next
    // allow would be refused.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(circuit.allow(10));
        circuit.failed(10);
    }
    EXPECT_TRUE(circuit.open(10));
    // Opened at 10, the circuit refuses through 1009.
    EXPECT_FALSE(circuit.allow(1009)) << "open for 1000 ms";
    EXPECT_TRUE(circuit.allow(1010)) << "then one trial";
    EXPECT_FALSE(circuit.allow(1010)) << "and only one at a time";
    // This single failure is enough to reopen it, now until 2010.
    circuit.failed(1010);
    EXPECT_FALSE(circuit.allow(2009)) << "a failed trial opens it again";
    EXPECT_TRUE(circuit.allow(2010));
    circuit.succeeded();
    EXPECT_FALSE(circuit.open(2010));
    EXPECT_TRUE(circuit.allow(2010));
    EXPECT_TRUE(circuit.allow(2010)) << "closed: every call goes";
}

} // namespace
} // namespace wickspin::api
