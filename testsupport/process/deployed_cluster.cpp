/*
 * Runs a real redis-server and relay nodes as child processes, deriving their settings from the
 * operator's deploy files and throwing when an expected piece of those files is gone.
 * DeployedRedis returns from its constructor only with a logged-in connection, probe_, which its
 * later commands share. A node's constructor writes an adapted cluster.toml once, then Start
 * builds the command and environment from the unit file, for the first launch and for a Restart
 * alike. That launch does not wait, so a test calls WaitReady before it connects. The destructors
 * stop the process before they remove its scratch folder.
 */
#include "testsupport/process/deployed_cluster.h"

#include <array>
#include <csignal>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <sodium.h>
#include <toml++/toml.h>
#include <unistd.h>

namespace wickspin::testsupport {

namespace {

using namespace std::chrono_literals;

// The ticket secret the nodes share, as /etc/default/wickspin-server would hold it.
constexpr const char* kTicketSecret = "deployed-cluster-test-secret-of-32-bytes-or-more";

std::string Hex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex also writes a closing NUL, hence the extra byte that pop_back drops: 24 bytes
    // need a buffer of 49 and give 48 characters.
    std::string hex(2 * size + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

std::string RandomPassword() {
    std::array<unsigned char, 24> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return Hex(bytes.data(), bytes.size());
}

std::string Sha256Hex(const std::string& text) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return Hex(digest.data(), digest.size());
}

// The ACL file as deploy/redis/wickspin-redis.conf's comment makes it: its printf format, with the
// password's SHA-256 for %s. Also the user it names for the nodes.
std::pair<std::string, std::string> AclFileOf(const std::string& redis_conf, const std::string& password) {
    // Captures what stands between the single quotes, from "user default off" up to the next
    // quote.
    const std::regex printf_line(R"(printf '(user default off[^']*)')");
    std::smatch found;
    if (!std::regex_search(redis_conf, found, printf_line)) {
        throw std::runtime_error("deploy/redis/wickspin-redis.conf no longer says how to make its ACL file (printf 'user ...')");
    }
    // The config spells a line break as a backslash and an n, which the shell's printf would
    // convert. It has to become a real newline before the search for the user below, which looks
    // for one.
    auto acl = std::regex_replace(found[1].str(), std::regex(R"(\\n)"), "\n");
    acl = std::regex_replace(acl, std::regex("%s"), Sha256Hex(password));
    std::smatch user;
    // The leading newline passes over the first line, the default user's. From "user default off",
    // newline, "user NAME on ..." it takes NAME.
    if (!std::regex_search(acl, user, std::regex(R"(\nuser (\S+) on)"))) {
        throw std::runtime_error("the ACL of deploy/redis/wickspin-redis.conf names no user for the nodes");
    }
    return {acl, user[1].str()};
}

// A line of a unit file (`Key=value`), without its key; empty when there is none.
std::string UnitLine(const std::string& unit, const std::string& key) {
    std::istringstream lines(unit);
    for (std::string line; std::getline(lines, line);) {
        // The "=" belongs to the match: ExecStart must not find an ExecStartPre line, nor
        // Environment an EnvironmentFile line. The first match wins.
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return {};
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    // The search goes on behind the inserted text, so a replacement that itself contains `what` is
    // not replaced again. `what` must not be empty.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// Splits at whitespace alone and knows no quoting, so a path put into the line beforehand must not
// contain spaces.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string HostName() {
    // The last byte stays zero, so the name is terminated even if gethostname cuts it short.
    std::array<char, 256> name{};
    ::gethostname(name.data(), name.size() - 1);
    return name.data();
}

} // namespace

std::filesystem::path DeployFile(const std::string& relative) {
    return std::filesystem::path(WICKSPIN_SOURCE_DIR) / "deploy" / relative;
}

unsigned short FreeUnitPort() {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> ports(20000, 31999);
    for (;;) {
        const auto port = static_cast<unsigned short>(ports(random));
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor probe(io);
        boost::system::error_code error;
        probe.open(boost::asio::ip::tcp::v4(), error);
        // The port is only bound, and is let go when `probe` leaves the scope. It was free at that
        // moment but is not reserved, which is why DeployedRedis tries again with another one.
        if (!error) probe.bind({boost::asio::ip::make_address("127.0.0.1"), port}, error);
        if (!error) return port;
    }
}

DeployedRedis::DeployedRedis() : dir_(FreshScratchFolder("redis")), password_(RandomPassword()) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    const auto conf = DeployFile("redis/wickspin-redis.conf");
    const auto [acl, user] = AclFileOf(ReadWholeFile(conf), password_);
    user_ = user;
    std::ofstream(dir_ / "users.acl") << acl;
    // Each attempt takes a new port, in case another program got the last one between the probe
    // and the start of Redis.
    for (int attempt = 0; attempt < 10 && !probe_; ++attempt) {
        port_ = FreeUnitPort();
        // Only what names this machine is given on the command line, which Redis reads over the file.
        process_ = std::make_unique<ChildProcess>(
            ChildStart{{"/usr/bin/redis-server", conf.string(), "--port", std::to_string(port_), "--bind", "127.0.0.1",
                        "--unixsocket", (dir_ / "redis.sock").string(), "--aclfile", (dir_ / "users.acl").string(), "--dir",
                        dir_.string(), "--daemonize", "no", "--logfile", (dir_ / "redis.log").string()},
                       dir_ / "redis.out"});
        // 500 rounds with a pause of 10 ms give Redis about 5 s or more; a process that has ended,
        // say because its port was taken, stops the wait at once.
        for (int i = 0; i < 500 && process_->Running(); ++i) {
            const timeval timeout{1, 0};
            auto* context = redisConnectWithTimeout("127.0.0.1", port_, timeout);
            if (context && context->err == 0) {
                // A login with the fresh password shows more than an open port: it is this Redis
                // that answers, and it has loaded the ACL file. An error reply leads to another
                // round.
                auto* auth = static_cast<redisReply*>(redisCommand(context, "AUTH %s %s", user_.c_str(), password_.c_str()));
                const bool in = auth && auth->type == REDIS_REPLY_STATUS;
                if (auth) freeReplyObject(auth);
                if (in) {
                    probe_ = context;
                    break;
                }
            }
            if (context) redisFree(context);
            std::this_thread::sleep_for(10ms);
        }
    }
    if (!probe_) {
        throw std::runtime_error("redis-server did not start on deploy/redis/wickspin-redis.conf: " +
                                 ReadWholeFile(dir_ / "redis.log"));
    }
}

DeployedRedis::~DeployedRedis() {
    // The connection is closed first, then the server is killed and reaped, so it no longer writes
    // into the folder being removed. The error_code overload keeps a failed removal from throwing
    // out of the destructor.
    if (probe_) redisFree(probe_);
    process_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void* DeployedRedis::Run(const std::vector<std::string>& command) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& word : command) {
        argv.push_back(word.data());
        lengths.push_back(word.size());
    }
    // Passing the lengths lets a word hold spaces or NUL bytes. The pointers refer to `command`,
    // which outlives the call. The caller frees the reply, which is null when the connection
    // failed.
    return redisCommandArgv(probe_, static_cast<int>(argv.size()), argv.data(), lengths.data());
}

long long DeployedRedis::Integer(const std::vector<std::string>& command) {
    auto* reply = static_cast<redisReply*>(Run(command));
    const long long value = reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : -1;
    if (reply) freeReplyObject(reply);
    return value;
}

std::vector<std::string> DeployedRedis::Texts(const std::vector<std::string>& command) {
    auto* reply = static_cast<redisReply*>(Run(command));
    std::vector<std::string> values;
    if (reply && reply->type == REDIS_REPLY_ARRAY) {
        for (std::size_t i = 0; i < reply->elements; ++i) {
            const auto* element = reply->element[i];
            // An element without text, such as nil or an integer, becomes an empty string, so the
            // positions in the result match those in the reply.
            values.emplace_back(element->str ? std::string(element->str, element->len) : std::string());
        }
    } else if (reply && reply->type == REDIS_REPLY_STRING) {
        values.emplace_back(reply->str, reply->len);
    }
    if (reply) freeReplyObject(reply);
    return values;
}

DeployedRelayNode::DeployedRelayNode(RelayUnitStart start) : start_(std::move(start)), dir_(FreshScratchFolder("relay-node")) {
    // deploy/cluster.toml with the test's Redis and the players' host on loopback.
    auto config = toml::parse_file(DeployFile("cluster.toml").string());
    auto* cluster = config["cluster"].as_table();
    if (cluster == nullptr) throw std::runtime_error("deploy/cluster.toml has no [cluster] table");
    const auto public_url = (*cluster)["public_url"].value_or(std::string{});
    // The nodes share one host, so the port alone tells their URLs apart. The check stops a test
    // from passing on the URL set below when the shipped one has lost its {port}.
    if (public_url.find("{port}") == std::string::npos) {
        throw std::runtime_error("deploy/cluster.toml's public_url does not name each node by its port ({port})");
    }
    cluster->insert_or_assign("redis_url", "redis://" + start_.redis_address);
    cluster->insert_or_assign("public_url", "ws://127.0.0.1:{port}/relay");
    // Zero leaves the shipped value in place, so a test shortens only the times it depends on.
    if (start_.presence_ttl_ms > 0) cluster->insert_or_assign("presence_ttl_ms", start_.presence_ttl_ms);
    if (start_.heartbeat_timeout_ms > 0) {
        config["relay"].as_table()->insert_or_assign("heartbeat_timeout_ms", start_.heartbeat_timeout_ms);
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Start parses it.
    std::ofstream(dir_ / "cluster.toml") << config << "\n";
    Start();
}

DeployedRelayNode::~DeployedRelayNode() {
    // The server is stopped before its log is read, and the log is read before the folder goes.
    process_.reset();
    if (::testing::Test::HasFailure()) std::cerr << "relay node " << start_.instance << ":\n" << Log() << std::endl;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void DeployedRelayNode::Start() {
    const auto unit = ReadWholeFile(DeployFile("systemd/wickspin-relay@.service"));
    const auto instance = std::to_string(start_.instance);
    auto exec = UnitLine(unit, "ExecStart");
    exec = Replaced(exec, "/usr/bin/wickspin-server", WICKSPIN_SERVER_BINARY);
    exec = Replaced(exec, "/etc/wickspin/cluster.toml", (dir_ / "cluster.toml").string());
    // Only the front of the path changes: /var/lib/wickspin/X becomes state-X in the scratch
    // folder. A Restart gets the same path and so finds the earlier state.
    exec = Replaced(exec, "/var/lib/wickspin/", (dir_ / "state-").string());
    exec = Replaced(exec, "%i", instance);
    auto command = Words(exec);
    if (command.empty() || command.front() != WICKSPIN_SERVER_BINARY) {
        throw std::runtime_error("deploy/systemd/wickspin-relay@.service does not start wickspin-server");
    }
    // Both inserts go in front of the last word, which stays last: "server A LAST" becomes "server
    // A --ready-file PATH OPTIONS LAST".
    command.insert(command.end() - 1, {"--ready-file", (dir_ / "relay.ready").string()});
    command.insert(command.end() - 1, start_.options.begin(), start_.options.end());
    // A file left by the run before a Kill would make WaitReady return true at once after a
    // Restart.
    std::filesystem::remove(dir_ / "relay.ready");
    // The unit's own environment, and what /etc/default/wickspin-server gives it.
    std::vector<std::string> environment;
    // Fills in the host name (%H) and the instance (%i), as systemd would when it starts the unit.
    auto setting = Replaced(Replaced(UnitLine(unit, "Environment"), "%H", HostName()), "%i", instance);
    if (!setting.empty()) environment.push_back(setting);
    const auto config = toml::parse_file((dir_ / "cluster.toml").string());
    const auto password_variable = config["cluster"]["redis_password_env"].value_or(std::string{});
    if (!password_variable.empty()) environment.push_back(password_variable + "=" + start_.redis_password);
    // The secret's variable has a default name when the config gives none; the password's has not,
    // and then no password is passed.
    const auto secret_variable = config["cluster"]["ticket_secret_env"].value_or(std::string("WICKSPIN_CLUSTER_SECRET"));
    environment.push_back(secret_variable + "=" + (start_.ticket_secret.empty() ? kTicketSecret : start_.ticket_secret));
    // Inherited values are dropped, so the node sees the secrets chosen here and a node name only
    // if the unit sets one, whatever the test's own environment holds.
    std::vector<std::string> unset{"WICKSPIN_NODE_NAME", secret_variable};
    if (!password_variable.empty()) unset.push_back(password_variable);
    // The new child starts before the old ChildProcess object is replaced. Restart therefore needs
    // a Kill first, or the old node would still hold the port.
    process_ = std::make_unique<ChildProcess>(ChildStart{command, dir_ / "server.log", environment, unset});
}

bool DeployedRelayNode::WaitReady(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is checked before the process, so a node that got ready and ended straight
        // afterwards still counts as ready.
        if (std::filesystem::exists(dir_ / "relay.ready")) return true;
        if (!process_->Running()) return false;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::optional<int> DeployedRelayNode::WaitExit(std::chrono::milliseconds within) { return process_->Wait(within); }

// Stop returns only when the process has ended, so its port can be used again by a Restart that
// follows.
void DeployedRelayNode::Kill() { process_->Stop(SIGKILL); }

void DeployedRelayNode::Restart() { Start(); }

std::string DeployedRelayNode::Log() const { return ReadWholeFile(dir_ / "server.log"); }

} // namespace wickspin::testsupport
