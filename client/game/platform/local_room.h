#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/game/platform/multiplayer.h"

namespace wickspin::game {

class LocalMultiplayer;

// A room service that lives inside the process: practice against the computer uses it with one
// player, and tests join two devices (each on its own thread) through one hub.
class LocalRoomHub {
public:
    LocalRoomHub() = default;
    LocalRoomHub(const LocalRoomHub&) = delete;
    LocalRoomHub& operator=(const LocalRoomHub&) = delete;

private:
    friend class LocalMultiplayer;
    struct Member {
        LocalMultiplayer* client;
        RoomPlayer player;
    };
    struct BufferedCall {
        int sender;
        std::string method;
        std::vector<int> arguments;
    };
    struct Room {
        std::string name;
        RoomOptions options;
        std::vector<Member> members;
        std::vector<BufferedCall> buffered;
        int next_actor = 1;
    };

    // Each returns after queueing the reports of every member; called by the clients. Join answers the
    // room code of the failure, or 0 when the client got its place.
    int Join(LocalMultiplayer& client, const std::string& room_name, bool create, const RoomOptions& options);
    bool JoinRandom(LocalMultiplayer& client);
    // A free listed room, or else a new one of that name, under one lock.
    int JoinRandomOrCreate(LocalMultiplayer& client, const std::string& room_name, const RoomOptions& options);
    int JoinLocked(LocalMultiplayer& client, const std::string& room_name, bool create, const RoomOptions& options);
    bool JoinRandomLocked(LocalMultiplayer& client);
    void Leave(LocalMultiplayer& client);
    void Send(LocalMultiplayer& sender, const std::string& method, RpcTarget target, const std::vector<int>& arguments);
    void Spawn(LocalMultiplayer& owner, const std::string& prefab);
    void SetOpen(LocalMultiplayer& client, bool open);
    Room* RoomOf(const LocalMultiplayer& client);
    void AddMember(Room& room, LocalMultiplayer& client);

    std::mutex mutex_;
    std::map<std::string, Room> rooms_;
};

// One device's client of a LocalRoomHub. Reports are queued by the hub from any thread and handed to
// the game when the engine pumps this client during the frame.
class LocalMultiplayer final : public Multiplayer {
public:
    explicit LocalMultiplayer(std::shared_ptr<LocalRoomHub> hub) : hub_(std::move(hub)) {}
    ~LocalMultiplayer() override;

    // Delivers what arrived since the last call; the engine's inbox step calls it.
    void Pump();
    // Whether reports wait for the next Pump.
    [[nodiscard]] bool HasReports() const { return has_reports_.load(std::memory_order_acquire); }

    void SetCallbacks(MultiplayerCallbacks* callbacks) override { callbacks_ = callbacks; }
    void ConnectUsingSettings(const std::string& nickname, const std::string& user_id) override;
    // The room lives in this client: there is nobody to prove the account to.
    void SetAuthValues(const std::string& user_id, const std::string& /*token*/) override { user_id_ = user_id; }
    void SetNickName(const std::string& nickname) override {
        nickname_ = nickname;
        self_.NickName = nickname;
    }
    void JoinRandomRoom() override;
    void JoinRoom(const std::string& name) override;
    void CreateRoom(const std::string& name, const RoomOptions& options) override;
    void JoinRandomOrCreateRoom(const std::string& name, const RoomOptions& options) override;
    // The room lives in this process: a place is never lost to the network.
    bool ReconnectAndRejoin() override { return false; }
    void LeaveRoom(bool become_inactive) override;
    void Disconnect() override;
    void SetRoomOpen(bool open) override;
    void Instantiate(const std::string& prefab) override;
    void Rpc(std::string_view method, RpcTarget target, std::vector<int> arguments) override;
    void RegisterRpc(std::string method, RpcHandler handler) override;

    [[nodiscard]] bool IsConnected() const override { return connected_; }
    [[nodiscard]] bool InRoom() const override { return !room_name_.empty(); }
    [[nodiscard]] bool IsMasterClient() const override;
    [[nodiscard]] std::string RoomName() const override { return room_name_; }
    [[nodiscard]] std::vector<RoomPlayer> PlayerList() const override { return players_; }
    [[nodiscard]] std::string NickName() const override { return nickname_; }
    [[nodiscard]] int LocalActorNumber() const override { return InRoom() ? self_.ActorNumber : 0; }

private:
    friend class LocalRoomHub;
    // A report with the room as it stood when the hub sent it.
    struct Event {
        std::function<void(LocalMultiplayer&)> apply;
    };
    void Post(std::function<void(LocalMultiplayer&)> apply);
    void PostNameTaken();

    std::shared_ptr<LocalRoomHub> hub_;
    MultiplayerCallbacks* callbacks_ = nullptr;
    std::map<std::string, RpcHandler, std::less<>> handlers_;
    std::mutex inbox_mutex_;
    std::vector<Event> inbox_;
    // Whether inbox_ holds reports; changed under the lock, read without it so an empty pump is free.
    std::atomic<bool> has_reports_{false};

    // The hub's view of this client, written under the hub's lock.
    std::string hub_room_;
    RoomPlayer self_;

    // The game's view, changed only on the main thread when reports are delivered.
    bool connected_ = false;
    std::string nickname_;
    std::string user_id_;
    std::string room_name_;
    std::vector<RoomPlayer> players_;
};

} // namespace wickspin::game
