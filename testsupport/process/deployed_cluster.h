#pragma once
// The relay cluster as deploy/ sets it up for an operator, run on loopback by a test: Redis from
// deploy/redis/wickspin-redis.conf with the ACL its comments say how to make, and relay nodes
// started as deploy/systemd/wickspin-relay@.service starts them, on deploy/cluster.toml. Only what
// names the machine is replaced (the Redis address, the players' host in public_url, folders and
// ports); the rest is the files as they ship.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/process/child_process.h"

struct redisContext;

namespace wickspin::testsupport {

// A file of deploy/ in the source tree.
std::filesystem::path DeployFile(const std::string& relative);

// redis-server on deploy/redis/wickspin-redis.conf, on a free loopback port, in a scratch folder
// with the ACL file made as that config's comments say: the default user off, the nodes' user
// with a fresh password of which the file holds only the SHA-256. Killed at the end of the scope.
class DeployedRedis {
public:
    DeployedRedis(); // throws std::runtime_error when it does not start
    ~DeployedRedis();
    DeployedRedis(const DeployedRedis&) = delete;
    DeployedRedis& operator=(const DeployedRedis&) = delete;

    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); } // HOST:PORT
    [[nodiscard]] unsigned short port() const { return port_; }
    [[nodiscard]] const std::string& user() const { return user_; }
    [[nodiscard]] const std::string& password() const { return password_; }

    // One command as the nodes' user, on a connection of the test's own: an integer answer (-1 for
    // any other), the texts of an array (or of one text), whether a key exists.
    long long Integer(const std::vector<std::string>& command);
    std::vector<std::string> Texts(const std::vector<std::string>& command);
    bool Exists(const std::string& key) { return Integer({"EXISTS", key}) == 1; }

private:
    void* Run(const std::vector<std::string>& command);
    std::filesystem::path dir_;
    unsigned short port_ = 0;
    std::string user_;
    std::string password_;
    std::unique_ptr<ChildProcess> process_;
    redisContext* probe_ = nullptr;
};

// How a test starts one relay node of deploy/'s template unit.
struct RelayUnitStart {
    unsigned short instance = 0;      // %i: the port the node listens on (127.0.0.1:%i)
    std::string redis_address;        // HOST:PORT of the Redis it reaches: the Redis, or a proxy before it
    std::string redis_password;       // what /etc/default/wickspin-server gives it
    int presence_ttl_ms = 0;          // 0: as deploy/cluster.toml has it
    int heartbeat_timeout_ms = 0;     // [relay] heartbeat_timeout_ms; 0: as deploy/cluster.toml has it
    std::string ticket_secret;        // empty: the one every node of the test shares
    std::vector<std::string> options; // further command-line options (a --public-url, say)
};

// wickspin-server as deploy/systemd/wickspin-relay@.service runs it, with its environment (the
// unit's own, and the secrets /etc/default/wickspin-server would give), on deploy/cluster.toml
// with the test's Redis and public_url on 127.0.0.1 (its {port} kept), in a scratch folder. Killed
// at the end of the scope; its log is printed when the test failed.
class DeployedRelayNode {
public:
    explicit DeployedRelayNode(RelayUnitStart start);
    ~DeployedRelayNode();
    DeployedRelayNode(const DeployedRelayNode&) = delete;
    DeployedRelayNode& operator=(const DeployedRelayNode&) = delete;

    // Waits until it listens (its ready file); false when it ended first or never got ready.
    bool WaitReady(std::chrono::milliseconds within = std::chrono::seconds(60));
    // Waits for it to end by itself: its exit status, or none while it still runs.
    std::optional<int> WaitExit(std::chrono::milliseconds within);
    void Kill();
    void Restart(); // after a Kill, the same unit again
    [[nodiscard]] unsigned short port() const { return start_.instance; }
    // The URL players reach it at as the config names it, and its name in the directory.
    [[nodiscard]] std::string url() const { return "ws://127.0.0.1:" + std::to_string(start_.instance) + "/relay"; }
    [[nodiscard]] std::string Log() const;

private:
    void Start();
    RelayUnitStart start_;
    std::filesystem::path dir_;
    std::unique_ptr<ChildProcess> process_;
};

// A loopback port nothing listens on just now, below the range the system hands out for port 0
// (so that no connection of another program takes it meanwhile).
unsigned short FreeUnitPort();

} // namespace wickspin::testsupport
