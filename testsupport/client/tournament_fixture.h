#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/engine/engine.h"
#include "client/game/platform/local_clock.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/random_source.h"
#include "client/platform/http_web_client.h"
#include "testsupport/client/scripted_http_server.h"
#include "testsupport/client/test_device.h"

namespace wickspin::app::testing {

// The local time a test sets.
class ManualLocalClock final : public game::LocalClock {
public:
    game::LocalDateTime now{2024, 3, 1, 12, 0, 0, 0};
    [[nodiscard]] game::LocalDateTime Now() const override { return now; }
};

// Real HTTP through the shipped client, with a record of every request the game sent, so a test can
// count them and wait for their answers.
class RecordingWebClient final : public game::WebClient {
public:
    struct Sent {
        std::string method, url;
        game::WebForm form;
        std::shared_ptr<game::WebRequest> request;
    };
    std::shared_ptr<game::WebRequest> Post(const std::string& url, const game::WebForm& form) override;
    std::shared_ptr<game::WebRequest> Get(const std::string& url) override;
    void SetSessionToken(std::string token) override { http_.SetSessionToken(std::move(token)); }
    void Pump() { http_.Pump(); }

    [[nodiscard]] bool AllAnswered() const;
    // The requests sent to one backend script ("tournament_list_api.php"), in order.
    [[nodiscard]] std::vector<Sent> To(std::string_view script) const;

private:
    HttpWebClient http_;
    std::vector<Sent> sent_;
};

// A scripted backend: the answer of each script is set by the test (404 until then).
class ScriptedBackend {
public:
    ScriptedBackend();
    void Answer(const std::string& script, unsigned status, std::string body);
    [[nodiscard]] std::string base_url() const { return server_.url("/api/"); }

private:
    std::mutex mutex_;
    std::map<std::string, std::pair<unsigned, std::string>> answers_;
    testsupport::ScriptedServer server_;
};

// A base URL where nothing listens: every request ends as a network error.
inline constexpr const char* kUnreachableBackend = "http://127.0.0.1:1/api/";

// One signed-in device on its own thread at "LoginScene" (the game mode screen shown), with "GameScene"
// registered, a room service inside the process, real HTTP to `api_base_url` and a manual clock.
// Its queries run from the test's thread.
class TournamentDevice : public testsupport::TestDevice {
public:
    TournamentDevice(std::string api_base_url, std::string player_name, std::string user_id, std::string session_token = {});
    ~TournamentDevice() { Close(); }

    // Plays the device's way to the match scene of a tournament ("2") through the lobby, so the
    // lobby's and the match's objects are kept alive as after a real match.
    void EnterMatchScene();

    // Zero-length frames until every request sent has its answer and the routines awaiting it ran:
    // game time stands still while the backend answers.
    void Settle();
    // Frames of game time, each followed by Settle.
    void Advance(double seconds, double frame = 0.05);

    // An object by path: the first object of the first name, then children by name ("A/B/C"); a
    // path under `from` starts with a child of it.
    engine::GameObject* Object(const std::string& path, engine::GameObject* from = nullptr);
    bool Shown(const std::string& path, engine::GameObject* from = nullptr);
    // The first label at or under the object.
    std::string Label(const std::string& path, engine::GameObject* from = nullptr);
    // Presses a button as a tap does (selecting it first); what it sends is not waited for.
    void Press(const std::string& path, engine::GameObject* from = nullptr);
    void SetShown(const std::string& path, bool shown);
    bool Logged(const std::string& line);
    std::size_t CountLogged(const std::string& line);

    game::LocalMultiplayer& network() { return *network_; }
    RecordingWebClient& web() { return web_; }
    ManualLocalClock& clock() { return clock_; }
    // The list of a tab or list parent, without what is already going.
    std::vector<engine::GameObject*> Entries(const std::string& parent_path);

private:
    std::shared_ptr<game::LocalRoomHub> hub_ = std::make_shared<game::LocalRoomHub>();
    game::LocalMultiplayer* network_ = nullptr;
    game::SystemRandom random_{7};
    RecordingWebClient web_;
    ManualLocalClock clock_;
};

// JSON text of a list answer: {"status":"1","data":[...]} with `elements` given as JSON text.
std::string DataAnswer(const std::vector<std::string>& elements);

} // namespace wickspin::app::testing
