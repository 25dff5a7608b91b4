#pragma once

#include <map>
#include <string>

#include "client/game/platform/multiplayer.h"
#include "client/net/relay/relay_client.h"

namespace wickspin::app {

// The room service over the relay: the game's multiplayer seam on the relay client. Reports are
// handed to the game when the engine pumps it during the frame. The sector of a spin is drawn by
// the relay: the game's spin call asks the relay for a spin rather than sending its own sector,
// and the relay's spin result reaches the game as that call.
class RelayMultiplayer final : public game::Multiplayer {
public:
    explicit RelayMultiplayer(net::RelayClientSettings settings) : client_(std::move(settings)) {}

    // Delivers what arrived since the last call; the engine's inbox step calls it.
    void Pump();

    void SetCallbacks(game::MultiplayerCallbacks* callbacks) override { callbacks_ = callbacks; }
    void ConnectUsingSettings(const std::string& nickname, const std::string& user_id) override;
    void SetNickName(const std::string& nickname) override;
    void SetAuthValues(const std::string& user_id, const std::string& token) override;
    void JoinRandomRoom() override;
    void JoinRoom(const std::string& name) override;
    void CreateRoom(const std::string& name, const game::RoomOptions& options) override;
    void JoinRandomOrCreateRoom(const std::string& name, const game::RoomOptions& options) override;
    bool ReconnectAndRejoin() override;
    void LeaveRoom(bool become_inactive) override { client_.leave_room(become_inactive); }
    void Disconnect() override { client_.disconnect(); }
    void SetRoomOpen(bool open) override { client_.set_room_open(open); }
    void Instantiate(const std::string& prefab) override { client_.instantiate(prefab); }
    void ReportMatchDecided() override { client_.report_match_decided(); }
    void Rpc(std::string_view method, game::RpcTarget target, std::vector<int> arguments) override;
    void RegisterRpc(std::string method, game::RpcHandler handler) override;

    [[nodiscard]] bool IsConnected() const override { return client_.connected(); }
    [[nodiscard]] bool InRoom() const override { return client_.in_room(); }
    [[nodiscard]] bool IsMasterClient() const override { return client_.is_master_client(); }
    [[nodiscard]] std::string RoomName() const override { return client_.in_room() ? client_.room_name() : std::string(); }
    [[nodiscard]] std::vector<game::RoomPlayer> PlayerList() const override;
    [[nodiscard]] std::string NickName() const override { return client_.nickname(); }
    [[nodiscard]] int LocalActorNumber() const override { return client_.local_actor(); }

private:
    void Deliver(const net::RelayEvent& event);
    // What a reconnection to take the place back hears first; true when the event is used up.
    bool DeliverRejoin(const net::RelayEvent& event);
    void SayHelloAgainIfStale();
    void SayHelloAgain();
    // What a join or a creation of a room does first.
    void BeforeRoomRequest();
    [[nodiscard]] game::RoomPlayer PlayerOf(int actor) const;

    net::RelayClient client_;
    // What the next hello says.
    std::string nickname_;
    std::string user_id_;
    std::string token_;
    // The relay takes names and tokens at hello: a change is said again by a new hello once this
    // device is connected and outside a room.
    bool hello_stale_ = false;
    // A reconnection made only to say a new hello is not reported as a new connection (the one it
    // replaces ends without a report).
    bool quiet_reconnect_ = false;
    // A join or a creation of a room was sent and its answer has not come yet.
    bool room_request_pending_ = false;
    // A reconnection to take the place back is under way: its welcome is not a new connection, and
    // its answer is the rejoin's.
    bool rejoining_ = false;
    game::MultiplayerCallbacks* callbacks_ = nullptr;
    std::map<std::string, game::RpcHandler, std::less<>> handlers_;
};

} // namespace wickspin::app
