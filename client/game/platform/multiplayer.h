#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wickspin::game {

// One member of the room, as every member sees it.
struct RoomPlayer {
    int ActorNumber = 0;
    std::string NickName;
    std::string UserId;
    // In a departure: the player's connection dropped and the room keeps its place, this long, for
    // it to come back.
    bool IsInactive = false;
    int KeptForMs = 0;
};

enum class RpcTarget {
    All,         // every player of the room, through the server, the sender included
    AllBuffered, // the same, and kept for players who join later while the sender stays
};

struct RoomOptions {
    bool IsVisible = true;
    bool IsOpen = true;
    int MaxPlayers = 2;
    // Seconds a player who drops stays in the room as inactive; 0 removes at once.
    int PlayerTtl = 0;
};

// Return codes of the failed joins and creations that the game tells apart.
namespace room_code {
inline constexpr int kNoRoom = 32760;       // a random join found no open, visible room with a free place
inline constexpr int kRoomNotFound = 32758; // no room of that name
inline constexpr int kRoomClosed = 32764;   // the room takes nobody now (its match has begun)
inline constexpr int kRoomFull = 32765;
inline constexpr int kNameTaken = 32766; // a room of that name exists
inline constexpr int kOther = 32767;
} // namespace room_code

// Why a match start was called off: its call reached nobody and the players stay in their lobby.
enum class MatchCancelReason {
    StakesUnavailable, // the coins at stake could not all be taken; nothing was taken
    ServerRestarting,  // the server is stopping
};

// What the room service says when random matchmaking finds no free room.
inline constexpr std::string_view kNoFreeRoomMessage = "No match found";

// What the room service reports; every call arrives on the main thread during a frame.
class MultiplayerCallbacks {
public:
    virtual ~MultiplayerCallbacks() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRandomFailed(int /*code*/, const std::string& /*message*/) {}
    // A join by name failed: no such room, or it is closed or full (room_code).
    virtual void OnJoinRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnCreateRoomFailed(int /*code*/, const std::string& /*message*/) {}
    // The random join-or-create found no free room and made this player's; OnJoinedRoom follows.
    virtual void OnCreatedRoom() {}
    // After ReconnectAndRejoin: back in the room under the old actor number (the spin calls missed
    // meanwhile follow), or the place is gone (the room gave it up, or is gone).
    virtual void OnRejoinedRoom() {}
    virtual void OnRejoinFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnPlayerEnteredRoom(const RoomPlayer& /*player*/) {}
    virtual void OnPlayerLeftRoom(const RoomPlayer& /*player*/) {}
    virtual void OnMasterClientSwitched(const RoomPlayer& /*master*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnDisconnected(const std::string& /*cause*/) {}
    // A networked object of `owner` made from the template `prefab`.
    virtual void OnSpawned(const std::string& /*prefab*/, const RoomPlayer& /*owner*/) {}
    // The backend took this player's stake of the match that is starting; `wallet_coins` is what
    // its wallet holds now. Comes before the match-start call, and only for a signed-in player.
    virtual void OnStakeTaken(long long /*stake*/, long long /*wallet_coins*/) {}
    // The match start was called off; what was taken comes back (OnStakeReturned).
    virtual void OnMatchCancelled(MatchCancelReason /*reason*/) {}
    // The backend gave a stake of this player back (a start called off, or a match the server
    // ended before its decision); `wallet_coins` is what its wallet holds now.
    virtual void OnStakeReturned(long long /*stake*/, long long /*wallet_coins*/) {}
    // The server is stopping: the connection ends next (OnDisconnected).
    virtual void OnServerRestarting() {}
};

using RpcHandler = std::function<void(const std::vector<int>& arguments)>;

// The call that turns the wheel on every device of the room; its one argument is the sector. Online
// the room service draws the sector itself (the caller's is not sent) and hands this call's
// handlers only its own draw, so no player picks its own ball.
inline constexpr std::string_view kSpinRpc = "RotatingWheen";

// The game's seam to the realtime room service: the local room for practice, the relay client for
// online play. All of it is used from the main thread only.
class Multiplayer {
public:
    virtual ~Multiplayer() = default;

    virtual void SetCallbacks(MultiplayerCallbacks* callbacks) = 0;
    virtual void ConnectUsingSettings(const std::string& nickname, const std::string& user_id) = 0;
    // The name the other players see from now on.
    virtual void SetNickName(const std::string& nickname) = 0;
    // Who this player is once signed in: the account id and the backend's session token, which the
    // room service checks so that the others see the account id it vouches for. Empty when signed out.
    virtual void SetAuthValues(const std::string& user_id, const std::string& token) = 0;
    // Takes a place in any open, visible room with a free place.
    virtual void JoinRandomRoom() = 0;
    // Takes a place in the room of that name, visible or not.
    virtual void JoinRoom(const std::string& name) = 0;
    virtual void CreateRoom(const std::string& name, const RoomOptions& options) = 0;
    // Takes a place in any open, visible room with a free place, or else creates the room of that
    // name, in one step of the room service, so that two players who look at once meet.
    virtual void JoinRandomOrCreateRoom(const std::string& name, const RoomOptions& options) = 0;
    // After a lost connection: connects again and asks for this player's place back in the room it
    // was in. False when there is no such room; else answered by OnRejoinedRoom, OnRejoinFailed, or
    // OnDisconnected when the service cannot be reached.
    virtual bool ReconnectAndRejoin() = 0;
    virtual void LeaveRoom(bool become_inactive) = 0;
    virtual void Disconnect() = 0;
    // Opens or closes the room for joining.
    virtual void SetRoomOpen(bool open) = 0;
    // Spawns the named template for this player on every device of the room, later joiners included.
    virtual void Instantiate(const std::string& prefab) = 0;
    // This device has decided the room's match: a server that stops now keeps its stakes.
    virtual void ReportMatchDecided() {}

    // Sends a remote call by method name; handlers registered under that name receive it.
    virtual void Rpc(std::string_view method, RpcTarget target, std::vector<int> arguments) = 0;
    virtual void RegisterRpc(std::string method, RpcHandler handler) = 0;

    [[nodiscard]] virtual bool IsConnected() const = 0;
    [[nodiscard]] virtual bool InRoom() const = 0;
    [[nodiscard]] virtual bool IsMasterClient() const = 0;
    [[nodiscard]] virtual std::string RoomName() const = 0;
    // The room's players in join order, the master client first.
    [[nodiscard]] virtual std::vector<RoomPlayer> PlayerList() const = 0;
    [[nodiscard]] virtual std::string NickName() const = 0;
    // This device's actor number in its room (0 outside a room).
    [[nodiscard]] virtual int LocalActorNumber() const = 0;
};

} // namespace wickspin::game
