/*
 * Divides the process's descriptors among the roles and raises the limit they are divided from.
 * The plan is made in two passes: roles without a number get their weighted share first, and set
 * limits are then lowered only if they exceed what those shares leave. A final check refuses a
 * plan that gives some role nothing.
 */
#include "server/common/descriptor_plan.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <sys/resource.h>

namespace wickspin::server {

DescriptorPlan plan_descriptors(std::size_t descriptor_limit, std::size_t reserve, const std::vector<ConnectionWish>& wishes) {
    if (descriptor_limit <= reserve) {
        throw std::runtime_error("the descriptor limit (" + std::to_string(descriptor_limit) +
                                 ", ulimit -n) leaves nothing for connections after the reserve of " + std::to_string(reserve) +
                                 " ([server] descriptor_reserve): raise the limit");
    }
    const std::size_t available = descriptor_limit - reserve;
    std::size_t weights = 0;
    for (const auto& wish : wishes) weights += wish.weight;
    DescriptorPlan plan;
    std::size_t shared = 0;
    std::size_t set = 0;
    for (const auto& wish : wishes) {
        // The weights of roles with a set limit count in the divisor too. With 19000 available and
        // weights 1 and 3, the first role's share is 4750 whether or not the second sets a number.
        // Division rounds down, so the shares together never exceed what is available.
        const std::size_t share = weights ? available * wish.weight / weights : 0;
        if (wish.wanted == 0) {
            plan.budgets.push_back(share);
            shared += share;
        } else {
            plan.budgets.push_back(wish.wanted);
            set += wish.wanted;
        }
    }
    if (set > available - shared) {
        // The set limits share what the shares leave fairly: one that fits its part is kept whole,
        // and what it leaves goes to the others.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < wishes.size(); ++i) {
            if (wishes[i].wanted != 0) order.push_back(i);
        }
        // Smallest first, so that what a modest wish leaves unused is known before the larger ones
        // are cut.
        std::sort(order.begin(), order.end(), [&](auto a, auto b) { return wishes[a].wanted < wishes[b].wanted; });
        std::size_t room = available - shared;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const auto i = order[k];
            // An equal part of the room for each role still to be served. With 256 free and wishes
            // of 8 and 100000, the first part is 128 and 8 is kept; the second part is then all
            // 248 that remain.
            const auto part = room / (order.size() - k);
            if (wishes[i].wanted > part) {
                plan.budgets[i] = part;
                plan.warnings.push_back(wishes[i].role + " max_connections " + std::to_string(wishes[i].wanted) +
                                        " does not fit the descriptor limit " + std::to_string(descriptor_limit) +
                                        " (less a reserve of " + std::to_string(reserve) + "): lowered to " +
                                        std::to_string(part));
            }
            room -= plan.budgets[i];
        }
    }
    for (std::size_t i = 0; i < wishes.size(); ++i) {
        // Rounding can bring a share or a lowered limit to zero: 2 available with weights 1 and 3
        // gives the first role 2 * 1 / 4 = 0.
        if (plan.budgets[i] == 0) {
            throw std::runtime_error("the descriptor limit (" + std::to_string(descriptor_limit) + ", ulimit -n) leaves the " +
                                     wishes[i].role + " no connection: raise the limit or lower [server] descriptor_reserve");
        }
    }
    return plan;
}

std::size_t raise_descriptor_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (raised.rlim_cur == RLIM_INFINITY) {
        // Linux refuses more than fs.nr_open descriptors whatever the hard limit says.
        std::size_t nr_open = 1024 * 1024;
        // If the file cannot be opened, nr_open keeps the 1048576 set above.
        std::ifstream("/proc/sys/fs/nr_open") >> nr_open;
        raised.rlim_cur = nr_open;
    }
    // The new value is taken over only when the system accepts it, so a refused raise returns the
    // old soft limit.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    return limit.rlim_cur == RLIM_INFINITY ? 1024 * 1024 : static_cast<std::size_t>(limit.rlim_cur);
}

} // namespace wickspin::server
