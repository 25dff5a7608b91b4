#include "client/platform/relay_multiplayer.h"

#include <algorithm>
#include <limits>

#include "client/engine/engine.h"
#include "client/game/match/ball_outcome.h"

namespace wickspin::app {

namespace {
// A spin result's sector is the game's sector: the two tables must have as many.
static_assert(protocol::wheel_sector_count == static_cast<int>(game::kSectorCount),
              "the relay draws from as many sectors as the game's wheel has");

// The game's return code for a relay's failure code.
int CodeOf(const std::string& code) {
    namespace room_code = game::room_code;
    if (code == "no_room") return room_code::kNoRoom;
    if (code == "room_not_found") return room_code::kRoomNotFound;
    if (code == "room_closed") return room_code::kRoomClosed;
    if (code == "room_full") return room_code::kRoomFull;
    if (code == "name_in_use") return room_code::kNameTaken;
    return room_code::kOther;
}

game::RoomPlayer ToGame(const protocol::PlayerInfo& player) { return {player.actor, player.nickname, player.user_id}; }
} // namespace

void RelayMultiplayer::ConnectUsingSettings(const std::string& nickname, const std::string& user_id) {
    nickname_ = nickname;
    user_id_ = user_id;
    hello_stale_ = false;
    quiet_reconnect_ = false;
    room_request_pending_ = false;
    rejoining_ = false;
    client_.connect(nickname_, user_id_, token_);
}

void RelayMultiplayer::SetNickName(const std::string& nickname) {
    if (nickname == nickname_) return;
    nickname_ = nickname;
    hello_stale_ = true;
}

void RelayMultiplayer::SetAuthValues(const std::string& user_id, const std::string& token) {
    if (user_id == user_id_ && token == token_) return;
    user_id_ = user_id;
    token_ = token;
    hello_stale_ = true;
}

void RelayMultiplayer::SayHelloAgainIfStale() {
    // A new hello closes the connection: never while a room request on it waits for its answer.
    if (!hello_stale_ || !client_.connected() || client_.in_room() || room_request_pending_ || rejoining_) return;
    SayHelloAgain();
}

void RelayMultiplayer::SayHelloAgain() {
    hello_stale_ = false;
    quiet_reconnect_ = true;
    client_.connect(nickname_, user_id_, token_);
}

void RelayMultiplayer::BeforeRoomRequest() {
    // The room shows the others the name and account of the hello: a change not yet said is said
    // first, and the request follows it on the new connection. That holds too while an earlier new
    // hello is still unanswered.
    if (hello_stale_ && !client_.in_room() && (client_.connected() || quiet_reconnect_)) SayHelloAgain();
    room_request_pending_ = true;
}

void RelayMultiplayer::JoinRandomRoom() {
    BeforeRoomRequest();
    client_.join_random_room();
}

void RelayMultiplayer::JoinRoom(const std::string& name) {
    BeforeRoomRequest();
    client_.join_room(name);
}

void RelayMultiplayer::CreateRoom(const std::string& name, const game::RoomOptions& options) {
    BeforeRoomRequest();
    client_.create_room(name, net::RoomOptions{options.IsVisible, options.IsOpen, options.MaxPlayers});
}

void RelayMultiplayer::JoinRandomOrCreateRoom(const std::string& name, const game::RoomOptions& options) {
    BeforeRoomRequest();
    client_.join_random_or_create(name, net::RoomOptions{options.IsVisible, options.IsOpen, options.MaxPlayers});
}

bool RelayMultiplayer::ReconnectAndRejoin() {
    // The place is taken back under the names and account of the hello that took it.
    if (!client_.reconnect_and_rejoin()) return false;
    rejoining_ = true;
    room_request_pending_ = true;
    return true;
}

void RelayMultiplayer::Rpc(std::string_view method, game::RpcTarget target, std::vector<int> arguments) {
    if (method == game::kSpinRpc) {
        client_.request_spin();
        return;
    }
    client_.rpc(std::string(method), target == game::RpcTarget::AllBuffered ? net::RpcTarget::AllBuffered : net::RpcTarget::All,
                std::move(arguments));
}

void RelayMultiplayer::RegisterRpc(std::string method, game::RpcHandler handler) {
    handlers_.insert_or_assign(std::move(method), std::move(handler));
}

std::vector<game::RoomPlayer> RelayMultiplayer::PlayerList() const {
    std::vector<game::RoomPlayer> players;
    if (!client_.in_room()) return players;
    for (const auto& player : client_.players()) players.push_back(ToGame(player));
    return players;
}

game::RoomPlayer RelayMultiplayer::PlayerOf(int actor) const {
    if (client_.in_room()) {
        for (const auto& player : client_.players()) {
            if (player.actor == actor) return ToGame(player);
        }
    }
    return {actor, {}, {}};
}

void RelayMultiplayer::Pump() {
    client_.poll([this](const net::RelayEvent& event) { Deliver(event); });
    SayHelloAgainIfStale();
}

bool RelayMultiplayer::DeliverRejoin(const net::RelayEvent& event) {
    using Kind = net::RelayEventKind;
    switch (event.kind) {
    case Kind::ConnectedToMaster:
        return true; // the welcome of the connection that takes the place back
    case Kind::JoinedRoom:
        rejoining_ = false;
        if (callbacks_) callbacks_->OnRejoinedRoom();
        return true;
    case Kind::JoinRoomFailed:
        rejoining_ = false;
        if (callbacks_) callbacks_->OnRejoinFailed(CodeOf(event.code), event.message);
        return true;
    case Kind::ConnectFailed:
    case Kind::Disconnected:
        rejoining_ = false;
        return false; // the game hears the connection is still lost
    default:
        return false;
    }
}

void RelayMultiplayer::Deliver(const net::RelayEvent& event) {
    using Kind = net::RelayEventKind;
    switch (event.kind) {
    case Kind::JoinedRoom:
    case Kind::JoinRandomFailed:
    case Kind::JoinRoomFailed:
    case Kind::CreateRoomFailed:
    case Kind::ConnectFailed:
    case Kind::Disconnected:
    case Kind::LeftRoom:
    case Kind::Error:
        room_request_pending_ = false;
        break;
    default:
        break;
    }
    // A connection lost for good ends any reconnection under way; the next one is reported.
    if (event.kind == Kind::ConnectFailed || event.kind == Kind::Disconnected) quiet_reconnect_ = false;
    if (rejoining_ && DeliverRejoin(event)) return;
    if (event.kind == Kind::SpinResult) {
        // The relay's spin result is the game's spin call, with the sector the relay drew.
        if (const auto it = handlers_.find(game::kSpinRpc); it != handlers_.end()) it->second({event.sector});
        return;
    }
    if (event.kind == Kind::RpcReceived) {
        if (event.method == game::kSpinRpc) {
            // A player's own call under the spin's name would choose its sector: only the relay's draw turns the wheel.
            if (auto* engine = engine::Engine::CurrentOrNull()) {
                engine->log().Error("ignored a spin call that player " + std::to_string(event.actor) + " sent itself");
            }
            return;
        }
        if (const auto it = handlers_.find(event.method); it != handlers_.end()) it->second(event.args);
        return;
    }
    if (!callbacks_) return;
    switch (event.kind) {
    case Kind::Redirected: // followed by the relay client itself
        break;
    case Kind::ConnectedToMaster:
        if (quiet_reconnect_) {
            quiet_reconnect_ = false;
            break;
        }
        callbacks_->OnConnectedToMaster();
        break;
    case Kind::ConnectFailed:
    case Kind::Disconnected:
        callbacks_->OnDisconnected(event.message.empty() ? event.code : event.message);
        break;
    case Kind::JoinedRoom:
        if (event.created) callbacks_->OnCreatedRoom();
        callbacks_->OnJoinedRoom();
        break;
    case Kind::JoinRandomFailed:
        callbacks_->OnJoinRandomFailed(CodeOf(event.code), event.message);
        break;
    case Kind::JoinRoomFailed:
        callbacks_->OnJoinRoomFailed(CodeOf(event.code), event.message);
        break;
    case Kind::CreateRoomFailed:
        callbacks_->OnCreateRoomFailed(CodeOf(event.code), event.message);
        break;
    case Kind::PlayerEntered:
        callbacks_->OnPlayerEnteredRoom(ToGame(event.player));
        break;
    case Kind::PlayerLeft: {
        auto player = ToGame(event.player);
        player.IsInactive = event.inactive;
        player.KeptForMs = static_cast<int>(std::min<long long>(event.kept_ms, std::numeric_limits<int>::max()));
        callbacks_->OnPlayerLeftRoom(player);
        break;
    }
    case Kind::MasterClientSwitched:
        callbacks_->OnMasterClientSwitched(ToGame(event.player));
        break;
    case Kind::LeftRoom:
        callbacks_->OnLeftRoom();
        break;
    case Kind::ObjectSpawned:
        callbacks_->OnSpawned(event.template_name, PlayerOf(event.actor));
        break;
    case Kind::StakeTaken:
        callbacks_->OnStakeTaken(event.stake, event.wallet_coins);
        break;
    case Kind::StakeReturned:
        callbacks_->OnStakeReturned(event.stake, event.wallet_coins);
        break;
    case Kind::MatchCancelled:
        callbacks_->OnMatchCancelled(event.code == protocol::error_name(protocol::RelayError::server_stopping)
                                         ? game::MatchCancelReason::ServerRestarting
                                         : game::MatchCancelReason::StakesUnavailable);
        break;
    case Kind::Closing:
        callbacks_->OnServerRestarting();
        break;
    case Kind::Error:
        if (auto* engine = engine::Engine::CurrentOrNull())
            engine->log().Error("the relay refused a request: " + event.code + " " + event.message);
        break;
    case Kind::ObjectRemoved:
    case Kind::RoomChanged:
    case Kind::RpcReceived:
    case Kind::SpinResult:
        break;
    }
}

} // namespace wickspin::app
