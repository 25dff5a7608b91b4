#pragma once

#include <string>
#include <vector>

#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/routine.h"
#include "client/engine/text_input.h"
#include "client/game/match/game_mode.h"
#include "client/game/platform/multiplayer.h"

namespace wickspin::game {

// The network controller: made in "LoginScene", kept alive for the whole run, the owner of the
// connection to the room service, of matchmaking and of the room's remote calls. A second one (its
// scene loaded again) removes itself and the first keeps working.
class LoginManager : public engine::Component, public MultiplayerCallbacks {
public:
    static thread_local engine::Ref<LoginManager> _instance;

    engine::Ref<engine::TextInput> emailtemp, passwordtemp;
    std::vector<std::string> playerName; // names given to the player objects spawned here
    LoginTypes logintypes = LoginTypes::None;
    bool roomIsopen = false;
    int lengthofdata = 0;
    int RandomValue = 0; // sector index of the last spin received on this device
    bool IsConnected = false;

    void Awake() override;
    void Start() override;
    void Update(double delta_seconds) override;
    [[nodiscard]] bool NeedsUpdate() const override;
    void OnDestroy() override;

    // Connects to the room service (the relay) under the player's name.
    void ConnectToPhoton();
    // The guest choice: opens the guest form, the name to play under.
    void Onguest();
    // Opens the sign-in form (e-mail and password), not the guest form.
    void OnGuestclick_buttonClick();
    // The guest form's play button: signed in as a guest under `name`, on to the game mode screen.
    void PlayAsGuest(const std::string& name);
    void OnFacebooklogin_buttonClick();
    // Starts matchmaking: a random room, or the stage room of a tournament match.
    void RandomRoomjoined();
    // Matchmaking as RandomRoomjoined: the semifinal's or the final's scheduled room, never a random one.
    void RandomRoomForSemifinal();
    void RandomRoomForfinal();
    // `t` seconds after the room is joined, loads the lobby and spawns this player's object there.
    engine::Routine Changetextloader(float t);
    // Asks the room to start the match: the buffered "LoadGameScene" call, passed on once the stakes are taken.
    void GotoGameScene();
    void LoadGameScene();
    void LoadMenuScene();
    void OnLoadGameSeen();
    // The automatic sign-in: by the remembered device token, or once by a password an older game kept.
    engine::Routine SignInAPI(std::string EmailiD, std::string Password, std::string DeviceToken);
    // Asks for the league's player list (not the tournament list) and shows it on the league screen.
    engine::Routine GetTournamentList(std::string Tournament_ID);

    // The next disconnection is the player's own (a logout) and shows no lost connection.
    static void ExpectDisconnect() { expecting_disconnect_ = true; }

    // Draws a sector index and sends it to every player of the room.
    void RotatingBoard();
    // Receiver of "RotatingWheen": turns this device's wheel to the sector.
    void RotatingWheen(int value);

    // Reports of the room service.
    void OnConnectedToMaster() override;
    void OnJoinedRoom() override;
    void OnJoinRandomFailed(int code, const std::string& message) override;
    void OnJoinRoomFailed(int code, const std::string& message) override;
    void OnCreateRoomFailed(int code, const std::string& message) override;
    void OnCreatedRoom() override;
    void OnRejoinedRoom() override;
    void OnRejoinFailed(int code, const std::string& message) override;
    void OnPlayerEnteredRoom(const RoomPlayer& player) override;
    void OnPlayerLeftRoom(const RoomPlayer& player) override;
    void OnMasterClientSwitched(const RoomPlayer& master) override;
    void OnLeftRoom() override;
    void OnDisconnected(const std::string& cause) override;
    void OnSpawned(const std::string& prefab, const RoomPlayer& owner) override;
    void OnStakeTaken(long long stake, long long wallet_coins) override;
    void OnMatchCancelled(MatchCancelReason reason) override;
    void OnStakeReturned(long long stake, long long wallet_coins) override;
    void OnServerRestarting() override;

    // What the lobby said when the last match start was called off; empty while none was.
    std::string matchNotStarted;

private:
    void Matchmake();
    // A tournament match meets only its scheduled opponent: the room is found by the name the two
    // sides work out (see stage_room.h), made invisible if neither has made it yet.
    engine::Routine JoinStageRoom();
    void CreateAndJoinRoom();
    // Random matchmaking: a free listed room, else a new one under a fresh name, in one step of the
    // room service, so that two players who look at the same moment meet.
    void JoinRandomOrCreate();
    // A match this device has not decided, against a person: a dropped connection is mended, and
    // an opponent's waited for.
    [[nodiscard]] bool MatchOpen() const;
    // Takes the place in the match back after a dropped connection, trying again with back-off
    // while the room may still keep it; gives up into the lost connection.
    engine::Routine Reconnect(std::string cause);
    // The opponent's connection dropped and the room keeps its place `kept_ms`: the banner counts
    // it down until the opponent is back or gone.
    engine::Routine WaitForOpponent(int absence, int kept_ms);
    void OpponentBack();
    void ShowConnectionBanner(const std::string& text);
    // The connection is lost for good: back to the opening screen, which says so.
    void LoseConnection(const std::string& cause);
    // The status panel's text; `raise` shows the panel's screen too, for a message the player must see.
    void ShowRoomStatus(const std::string& text, bool raise);
    void ShowConnectionStatus(const std::string& text);
    void ShowConnectionLost();
    // What the connected report does on the opening scene: the automatic sign-in or the login choices.
    void RunConnectedSteps();
    [[nodiscard]] bool ShowsConnectionLostNow() const;
    [[nodiscard]] bool RunsConnectedStepsNow() const;
    void ShowGameModeScreen();
    void RemovePlayerObjects(int owner_actor);
    // The opponent left a match this device has not decided: the player who stays wins.
    void WinByDeparture();

    static thread_local bool expecting_disconnect_;
    std::string randomRoonname;
    int creation_attempts_ = 0;
    // Joins of the stage room tried so far for this matchmaking: a name taken by the opponent in
    // the meantime sends the player to join it.
    int stage_join_attempts_ = 0;
    bool connection_lost_ = false;
    // What the opening screen says once the connection is gone: the relay's stop, or a lost connection.
    std::string lost_text_;
    // A reconnection to the match is under way, and how its last try ended.
    enum class RejoinAnswer { Pending, Rejoined, Refused, Unreachable };
    bool reconnecting_ = false;
    RejoinAnswer rejoin_answer_ = RejoinAnswer::Pending;
    // Counts the opponent's absences; the one whose countdown runs, 0 when the opponent is here.
    int absences_ = 0;
    int opponent_away_ = 0;
    bool connected_steps_pending_ = false;
    std::vector<engine::Ref<engine::GameObject>> spawned_;
};

} // namespace wickspin::game
