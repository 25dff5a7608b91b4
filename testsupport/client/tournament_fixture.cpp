/*
 * Drives a tournament device against a scripted HTTP backend. The backend answers by script name
 * from its server thread, and the recording client passes requests on to a real HTTP client while
 * keeping each handle. The device ties these to the game's services and advances game time frame
 * by frame, waiting after each frame until the recorded requests are answered. Its lookup and
 * press helpers switch to the device's thread themselves, so tests call them from outside Run.
 */
#include "testsupport/client/tournament_fixture.h"

#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/text.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/services.h"

namespace wickspin::app::testing {

std::shared_ptr<game::WebRequest> RecordingWebClient::Post(const std::string& url, const game::WebForm& form) {
    auto request = http_.Post(url, form);
    // The record shares the handle returned to the game, so AllAnswered sees the request complete.
    sent_.push_back({"POST", url, form, request});
    return request;
}

std::shared_ptr<game::WebRequest> RecordingWebClient::Get(const std::string& url) {
    auto request = http_.Get(url);
    sent_.push_back({"GET", url, {}, request});
    return request;
}

// True as well when nothing has been sent.
bool RecordingWebClient::AllAnswered() const {
    for (const auto& sent : sent_) {
        if (!sent.request->isDone()) return false;
    }
    return true;
}

std::vector<RecordingWebClient::Sent> RecordingWebClient::To(std::string_view script) const {
    std::vector<Sent> matching;
    for (const auto& sent : sent_) {
        const std::string_view url(sent.url);
        if (url.size() >= script.size() && url.substr(url.size() - script.size()) == script) matching.push_back(sent);
    }
    return matching;
}

ScriptedBackend::ScriptedBackend()
    : server_([this](const testsupport::ScriptedServer::Seen& seen) -> std::pair<unsigned, std::string> {
          // Only the part after the last slash is the key: "/api/a.php" looks up "a.php". A query
          // string would stay part of the key.
          const auto slash = seen.target.rfind('/');
          const std::string script = slash == std::string::npos ? seen.target : seen.target.substr(slash + 1);
          // Requests arrive on the server's thread while the test may be changing answers. The
          // answer is copied out before the lock is released.
          std::lock_guard lock(mutex_);
          const auto it = answers_.find(script);
          return it == answers_.end() ? std::pair<unsigned, std::string>{404, "{}"} : it->second;
      }) {}

// Replaces an earlier answer for the script. A status of 0 leaves the request open, so a device
// waiting in Settle would run into its time limit.
void ScriptedBackend::Answer(const std::string& script, unsigned status, std::string body) {
    std::lock_guard lock(mutex_);
    answers_[script] = {status, std::move(body)};
}

TournamentDevice::TournamentDevice(std::string api_base_url, std::string player_name, std::string user_id,
                                   std::string session_token)
    : TestDevice(engine::EngineSettings{player_name, {}, {1280, 720}}) {
    Run([&] {
        network_ = &Keep(std::make_unique<game::LocalMultiplayer>(hub_));
        // Replaces the whole record, so services not named here fall back to their defaults.
        // Several entries point at members of this object, which must therefore outlast the
        // engine.
        game::CurrentServices() = game::Services{.multiplayer = network_,
                                                 .random = &random_,
                                                 .signed_in = true,
                                                 .account_session = !session_token.empty(),
                                                 .web = &web_,
                                                 .api_base_url = std::move(api_base_url),
                                                 .local_clock = &clock_};
        game::StaticString::playername = player_name;
        game::StaticString::user_ID = user_id;
        game::StaticString::totalCoins = 1000;
        if (!session_token.empty()) web_.SetSessionToken(session_token);
        // Both pumps are handed to the engine, so room events and web answers reach the game on
        // the device's thread. The services are in place before the login scene opens.
        engine().AddInboxPump([this] {
            network_->Pump();
            web_.Pump();
        });
        OpenLoginScene();
    });
    // Waits at most 100 times 0.05, five seconds of game time, for the sign-in to reach the mode
    // screen.
    for (int frame = 0; frame < 100 && !Shown("GameModeScreen"); ++frame) Advance(0.05);
    EXPECT_TRUE(Shown("GameModeScreen")) << "the device starts signed in";
}

void TournamentDevice::EnterMatchScene() {
    Run([&] {
        game::StaticString::tournament_ID = "2";
        game::StartScriptController::gameType = game::GameMode::TournamentMode;
        engine().LoadScene(game::kMenuScene);
    });
    // Gives the menu scene its frames, with its requests answered, before the match scene is
    // loaded.
    Advance(0.1);
    Run([&] { engine().LoadScene(game::kGameScene); });
    Advance(0.1);
}

// Waits in real time without moving game time, since each tick has length zero. A request sent in
// reaction to an answer is recorded too, so the wait covers whole chains of requests. After 30
// seconds it records a failure and returns, and the test carries on.
void TournamentDevice::Settle() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Run([this] {
        engine().Tick(0);
        return web_.AllAnswered();
    })) {
        if (std::chrono::steady_clock::now() > give_up) {
            ADD_FAILURE() << "a backend request was never answered";
            return;
        }
        // Leaves the server thread time to answer instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TournamentDevice::Advance(double seconds, double frame) {
    // Whole frames, so that a wait of exactly `seconds` is over at the end.
    const auto frames = static_cast<int>(seconds / frame + 0.5);
    for (int i = 0; i < frames; ++i) {
        Run([&] { engine().Tick(frame); });
        // Settling after each frame keeps the outcome independent of how fast the backend replies.
        Settle();
    }
}

engine::GameObject* TournamentDevice::Object(const std::string& path, engine::GameObject* from) {
    return Run([&] { return Find(path, from); });
}

bool TournamentDevice::Shown(const std::string& path, engine::GameObject* from) {
    // The pointer found in one Run is used in the next; it stays valid because no tick comes
    // between them.
    auto* object = Object(path, from);
    return Run([&] { return object && object->activeInHierarchy(); });
}

std::string TournamentDevice::Label(const std::string& path, engine::GameObject* from) {
    auto* object = Object(path, from);
    return Run([&] {
        auto* text = object ? object->GetComponentInChildren<engine::Text>() : nullptr;
        return text ? text->text : std::string("<none>");
    });
}

void TournamentDevice::Press(const std::string& path, engine::GameObject* from) {
    auto* object = Object(path, from);
    // A fatal assertion leaves only the function it stands in, so the calling test continues after
    // the recorded failure. The one inside the lambda below ends just the lambda.
    ASSERT_NE(object, nullptr) << path;
    Run([&] {
        auto* button = object->GetComponent<engine::Button>();
        ASSERT_NE(button, nullptr) << path;
        engine().SetSelected(object);
        button->Press();
    });
}

void TournamentDevice::SetShown(const std::string& path, bool shown) {
    auto* object = Object(path);
    ASSERT_NE(object, nullptr) << path;
    Run([&] { object->SetActive(shown); });
}

std::size_t TournamentDevice::CountLogged(const std::string& line) {
    return Run([&] {
        std::size_t count = 0;
        // The whole text must match; a line that merely contains it is not counted.
        for (const auto& logged : engine().log().lines()) count += logged.text == line ? 1 : 0;
        return count;
    });
}

bool TournamentDevice::Logged(const std::string& line) { return CountLogged(line) > 0; }

std::vector<engine::GameObject*> TournamentDevice::Entries(const std::string& parent_path) {
    auto* parent = Object(parent_path);
    return Run([&] {
        std::vector<engine::GameObject*> entries;
        if (!parent) return entries;
        for (const auto& child : parent->children()) {
            // Children already marked for destruction can still be in the list, so they are
            // skipped; inactive ones are included. A missing parent gives an empty list, not a
            // failure.
            if (!child->pendingDestroy()) entries.push_back(child.get());
        }
        return entries;
    });
}

// Elements are inserted as raw JSON, so the caller supplies quotes and escapes. Two elements {}
// and {} give "data":[{},{}], and no elements give an empty array.
std::string DataAnswer(const std::vector<std::string>& elements) {
    std::string data;
    for (const auto& element : elements) data += (data.empty() ? "" : ",") + element;
    return R"({"status":"1","message":"ok","data":[)" + data + "]}";
}

} // namespace wickspin::app::testing
