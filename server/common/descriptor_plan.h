#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace wickspin::server {

// One role's wish for connections: `wanted` 0 asks for its share (`weight`) of what the descriptor
// limit leaves; a number is a limit the operator set.
struct ConnectionWish {
    std::string role;
    std::size_t wanted = 0;
    std::size_t weight = 1;
};

// The connections each role may hold, in the order asked, with a warning for each set limit that
// had to be lowered.
struct DescriptorPlan {
    std::vector<std::size_t> budgets;
    std::vector<std::string> warnings;
};

// Every connection is a descriptor: fits the roles' connection limits under `descriptor_limit`
// (RLIMIT_NOFILE) less `reserve` (what the process needs besides its clients: event queues, the
// database, calls to the backend, refusals being answered). A role asking for its share gets
// `weight` parts of it; set limits that fit beside the shares are kept; when they do not, they share
// what the shares leave fairly (a small one is kept whole, the larger ones are lowered to equal
// parts of the rest), each lowered one with a warning. Throws std::runtime_error when
// the limit leaves a role no connection at all.
DescriptorPlan plan_descriptors(std::size_t descriptor_limit, std::size_t reserve, const std::vector<ConnectionWish>& wishes);

// Raises the soft RLIMIT_NOFILE to the hard limit (or to the kernel's nr_open when the hard limit
// is unlimited) and returns the soft limit then in force.
std::size_t raise_descriptor_limit();

} // namespace wickspin::server
