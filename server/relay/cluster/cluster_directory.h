#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/common/cluster_config.h"
#include "server/relay/cluster/redis_connection.h"
#include "server/relay/cluster/room_ticket.h"
#include "server/relay/request.h"
#include "server/relay/room_watcher.h"

namespace wickspin::relay::cluster {

// A directory script's answer: its status word ("ok", "none", "elsewhere", a refusal's code) and,
// where it names one, the room and the node holding it. "unavailable" when Redis did not answer.
struct DirectoryAnswer {
    std::string status;
    std::string room;
    std::string node;
    bool ok() const { return status == "ok"; }
};

// This node's part in the cluster's room directory in Redis (keys in directory_scripts.h): it
// renews its presence every third of the presence time-to-live, sweeps away dead nodes' rooms
// every half of it, starts clean (drops what an earlier run of this node left) and mirrors its
// rooms' seats and open flag. Requests answer on the Redis connection's strand; a node is named by
// its public URL.
class ClusterDirectory final : public RoomWatcher, public std::enable_shared_from_this<ClusterDirectory> {
public:
    using Answer = std::function<void(const DirectoryAnswer&)>;

    using RoomSnapshot = std::function<std::vector<WatchedRoom>()>;

    ClusterDirectory(boost::asio::io_context& io, const server::ClusterConfig& config);
    // How to read the node's rooms as they are now, to put them back when the directory lost them;
    // set before start(). Called on the Redis connection's strand.
    void read_rooms_from(RoomSnapshot rooms) { rooms_ = std::move(rooms); }
    void start();
    // Drops this node's rooms and presence, then closes the connection.
    void stop();

    void create(const std::string& room, const std::string& app_version, bool visible, bool open, int seats, Answer answer);
    void claim_random(const std::string& app_version, const std::string& seat, Answer answer);
    // A seat as claim_random, or else the room of `request` made on this node ("created").
    void claim_random_or_create(const std::string& app_version, const std::string& seat, const CreateRoomRequest& request,
                                Answer answer);
    void claim_named(const std::string& room, const std::string& app_version, Answer answer);
    void take_seat(const std::string& room, const std::string& seat, Answer answer);

    void seat_freed(const std::string& room) override;
    void open_changed(const std::string& room, bool open) override;
    void room_removed(const std::string& room) override;

    const std::string& node() const { return node_; }
    const TicketSigner& signer() const { return signer_; }
    std::chrono::milliseconds ticket_ttl() const { return ticket_ttl_; }
    bool redis_up() const { return redis_->up(); }

private:
    enum Script : std::size_t {
        Announce,
        ResetNode,
        Sweep,
        Create,
        ClaimRandom,
        TakeSeat,
        ClaimNamed,
        ReleaseSeat,
        SetOpen,
        RemoveRoom,
        Republish,
        ClaimRandomOrCreate,
        ScriptCount
    };
    void run(Script script, std::vector<std::string> arguments, std::function<void(const RedisReply&)> done);
    void on_connecting();
    void announce();
    void sweep();
    // Puts every room of the node back in the directory, each in one step, but none whose name
    // another live node took meanwhile; removes again the rooms whose removal did not reach Redis.
    void republish();
    void republish_answered();
    std::function<void(const RedisReply&)> owed_on_failure();
    void every(boost::asio::steady_timer& timer, std::chrono::milliseconds period, void (ClusterDirectory::*task)());
    static DirectoryAnswer answer_of(const RedisReply& reply);

    std::shared_ptr<RedisConnection> redis_;
    std::string node_;
    std::string prefix_;
    std::chrono::milliseconds presence_ttl_;
    std::chrono::milliseconds ticket_ttl_;
    TicketSigner signer_;
    RoomSnapshot rooms_;
    boost::asio::steady_timer announce_timer_;
    boost::asio::steady_timer sweep_timer_;
    std::array<std::string, ScriptCount> bodies_;
    std::array<std::string, ScriptCount> hashes_; // known once Redis loaded them; on the strand
    bool started_clean_ = false;                  // on the strand
    bool announced_ = false;                      // on the strand
    // On the strand: what the next announce makes good, after Redis lost the node's rooms or missed
    // a change (it was unreachable, or a republish was cut short).
    bool republish_owed_ = false;
    std::set<std::string> removals_owed_;
    std::size_t republishes_in_flight_ = 0;
    bool stopped_ = false;
};

} // namespace wickspin::relay::cluster
