/*
 * Works out the URL and holder string a relay node goes by, then checks in Redis that no other
 * process is using that URL. The first two steps are plain string work on the configured URL and
 * the listen address; the check is blocking and opens a short-lived hiredis connection of its own.
 * It looks up the key built from config.public_url and compares the value with config.holder, so
 * both must be settled before it is called. Trouble with Redis ends the check quietly, while a bad
 * configuration or a live rival throws.
 */
#include "server/relay/cluster/node_identity.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <hiredis/hiredis.h>
#include <spdlog/spdlog.h>

#include "server/common/listen_address.h"
#include "server/common/terminal_text.h"

namespace wickspin::relay::cluster {

namespace {

constexpr std::string_view port_placeholder = "{port}";

struct ContextFree {
    void operator()(redisContext* context) const { redisFree(context); }
};
struct ReplyFree {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Context = std::unique_ptr<redisContext, ContextFree>;
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// Passing lengths beside the pointers lets a key or password hold spaces, percent signs or zero
// bytes. The pointers refer to the strings in `command`, which outlive this blocking call. A null
// result means the connection failed; an error sent by Redis comes back as a reply of type
// REDIS_REPLY_ERROR.
Reply ask(redisContext& context, const std::vector<std::string>& command) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& word : command) {
        argv.push_back(word.data());
        lengths.push_back(word.size());
    }
    return Reply(
        static_cast<redisReply*>(redisCommandArgv(&context, static_cast<int>(argv.size()), argv.data(), lengths.data())));
}

// The presence's holder and the milliseconds it has left; no holder when there is none.
struct Presence {
    std::optional<std::string> holder;
    long long ttl_ms = 0;
};

// nullopt when Redis did not answer as it should.
std::optional<Presence> presence_of(redisContext& context, const std::string& key) {
    const auto holder = ask(context, {"GET", key});
    const auto ttl = ask(context, {"PTTL", key});
    // A missing key passes this test, because PTTL answers it with the integer -2; the nil from
    // GET then tells that nobody holds the name.
    if (!holder || !ttl || ttl->type != REDIS_REPLY_INTEGER) return std::nullopt;
    if (holder->type == REDIS_REPLY_NIL) return Presence{};
    if (holder->type != REDIS_REPLY_STRING) return std::nullopt;
    return Presence{std::string(holder->str, holder->len), ttl->integer};
}

Context connect(const server::RedisAddress& address) {
    const timeval timeout{2, 0};
    Context context(address.socket_path.empty() ? redisConnectWithTimeout(address.host.c_str(), address.port, timeout)
                                                : redisConnectUnixWithTimeout(address.socket_path.c_str(), timeout));
    if (!context || context->err != 0) {
        spdlog::warn("relay event=identity_unchecked error={}", server::log_value(context ? context->errstr : "out of memory"));
        return nullptr;
    }
    // The timeout given at connect covers only the connecting; this one bounds each later command,
    // AUTH included.
    redisSetTimeout(context.get(), timeout);
    if (!address.password.empty()) {
        std::vector<std::string> auth{"AUTH"};
        if (!address.user.empty()) auth.push_back(address.user);
        auth.push_back(address.password);
        const auto answer = ask(*context, auth);
        if (!answer || answer->type == REDIS_REPLY_ERROR) {
            spdlog::warn("relay event=identity_unchecked error={}",
                         server::log_value(answer ? std::string(answer->str, answer->len) : context->errstr));
            return nullptr;
        }
    }
    return context;
}

} // namespace

std::string node_public_url(const std::string& configured, const std::string& listen) {
    const auto endpoint = server::parse_listen_address(listen);
    const auto needs_port = configured.empty() || configured.find(port_placeholder) != std::string::npos;
    if (needs_port && endpoint.port() == 0) {
        throw std::runtime_error("a node of a cluster on port 0 cannot be named by its port (it changes at every start): "
                                 "give it a fixed port, or its public_url ([cluster] public_url or --public-url)");
    }
    if (configured.empty()) {
        if (endpoint.address().is_unspecified()) {
            throw std::runtime_error("a node of a cluster listening on " + listen +
                                     " needs its public_url ([cluster] public_url or --public-url): players cannot "
                                     "reach a wildcard address");
        }
        return "ws://" + listen + "/relay";
    }
    auto url = configured;
    // The search resumes where the digits were put in, and digits cannot form the placeholder
    // again, so the loop ends after replacing each occurrence.
    for (auto at = url.find(port_placeholder); at != std::string::npos; at = url.find(port_placeholder, at)) {
        url.replace(at, port_placeholder.size(), std::to_string(endpoint.port()));
    }
    return url;
}

std::string presence_holder(const std::string& node_name, const std::string& listen) { return node_name + "@" + listen; }

void claim_node_identity(const server::ClusterConfig& config) {
    const auto context = connect(config.redis);
    if (!context) return;
    const auto key = config.key_prefix + "node:" + config.public_url;
    auto presence = presence_of(*context, key);
    if (!presence || !presence->holder || *presence->holder == config.holder) return;
    // Another holder: a live node renews it every third of the time-to-live, a dead one lets it expire.
    const auto seen = *presence->holder;
    spdlog::info("relay event=identity_watch node={} holder={}", server::log_value(config.public_url), server::log_value(seen));
    // A time-to-live of 1000 ms gives a look every 50 ms; 15000 ms would give 750 and is capped at
    // 100.
    const auto step = std::clamp(config.presence_ttl / 20, std::chrono::milliseconds(10), std::chrono::milliseconds(100));
    // An unrenewed presence runs out within one time-to-live; the extra second leaves room for
    // slow answers. Reaching this deadline returns normally.
    const auto give_up = std::chrono::steady_clock::now() + config.presence_ttl + std::chrono::seconds(1);
    auto last_ttl = presence->ttl_ms;
    while (std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(step);
        presence = presence_of(*context, key);
        if (!presence) return;
        if (!presence->holder) return; // expired: its node is gone
        // Without a renewal the remaining time only falls, say 9000 to 8900 ms, so a jump to 15000
        // proves the holder alive.
        if (*presence->holder != seen || presence->ttl_ms > last_ttl) {
            throw std::runtime_error("another live node announces itself as " + config.public_url + " (" +
                                     server::terminal_safe(*presence->holder) +
                                     "): give every node a public_url of its own ([cluster] public_url with {port}, or "
                                     "--public-url)");
        }
        last_ttl = presence->ttl_ms;
    }
}

} // namespace wickspin::relay::cluster
