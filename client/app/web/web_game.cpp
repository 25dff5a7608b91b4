/*
 * Joins the engine to the browser's renderer, audio, input, network and storage, and runs it one
 * frame per call. The constructor fills the global services, registers the scenes and loads the
 * login scene. Each Frame posts the collected input, ticks the engine, then reads from the
 * renderer's count of kept frames whether the picture changed. That result picks the pace: a long
 * still run slows the main loop to a timer, and Wake brings it back.
 */
#include "client/app/web/web_game.h"

#include <algorithm>

#include <emscripten/emscripten.h>

#include "client/game/match/game_scene.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/services.h"

namespace wickspin::app {

namespace {
// A frame after the page was away (a hidden tab) does not throw the game forward.
constexpr double kLongestFrameSeconds = 0.25;
// A still screen: this many unchanged frames in a row, then a frame every so many milliseconds.
constexpr std::uint64_t kStillFrames = 30;
constexpr int kStillFrameMs = 100;
} // namespace

// Members are built in the header's order, not this list's: preferences_ must come before engine_,
// and http_ before web_ and social_, which are built from it.
WebGame::WebGame(const WebSettings& settings)
    : engine_(engine::EngineSettings{"wickspin", {}, {1280, 720}, &preferences_}), audio_(engine_.log()),
      input_(engine_, renderer_), network_(net::RelayClientSettings{.urls = settings.relay_urls}), web_(http_),
      social_(SocialSettings{settings.social_app_id, settings.social_dialog_url, settings.social_token_url,
                             settings.social_graph_url},
              http_, engine_.log()) {
    // The services point at this object's members, so they hold only while it lives; the
    // destructor empties them.
    game::CurrentServices() = game::Services{.multiplayer = &network_,
                                             .random = &random_,
                                             .credentials = &credentials_,
                                             .web = &web_,
                                             .api_base_url = settings.api_base_url,
                                             .social_signup_url = settings.social_signup_url,
                                             .starting_wallet = settings.starting_wallet,
                                             .social = &social_,
                                             .share_link_url = settings.share_link_url,
                                             .share_picture_url = settings.share_picture_url,
                                             .local_clock = &clock_};
    input_.set_on_event([this] { Wake(); });
    engine_.set_audio(&audio_);
    engine_.set_renderer(&renderer_);
    engine_.AddInboxPump([this] {
        network_.Pump();
        http_.Pump();
        social_.Pump();
    });
    engine_.RegisterScene(game::kLoginScene, game::BuildLoginScene);
    engine_.RegisterScene(game::kMenuScene, game::BuildMenuScene);
    engine_.RegisterScene(game::kGameScene, game::BuildGameScene);
    engine_.LoadScene(game::kLoginScene);
}

WebGame::~WebGame() {
    // Members die in reverse order, so renderer_ and audio_ go before engine_, which would
    // otherwise be left pointing at them.
    engine_.set_renderer(nullptr);
    engine_.set_audio(nullptr);
    game::CurrentServices() = game::Services{};
}

void WebGame::Frame(double now_ms) {
    // last_ms_ starts at -1, so the first frame advances by 0. Five seconds away count as 0.25,
    // and a clock that steps back counts as 0.
    const double delta = last_ms_ < 0 ? 0 : std::clamp((now_ms - last_ms_) / 1000, 0.0, kLongestFrameSeconds);
    last_ms_ = now_ms;
    kept_before_frame_ = renderer_.frames_kept();
    for (auto& event : input_.Take()) engine_.PostInput(std::move(event));
    engine_.Tick(delta);
    input_.FollowSelection();
    // A count that grew during the tick means the renderer kept the old picture.
    const bool still = renderer_.frames_kept() > kept_before_frame_;
    still_frames_ = still ? still_frames_ + 1 : 0;
    if (!still) Wake();
    // Testing slow_ sets the timer once, on the 30th still frame, and not again on each one after
    // it.
    if (still_frames_ >= kStillFrames && !slow_) {
        slow_ = true;
        emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, kStillFrameMs);
    }
    const double spent = emscripten_get_now() - now_ms;
    ++times_.frames;
    times_.total_ms += spent;
    times_.longest_ms = std::max(times_.longest_ms, spent);
}

// An event restarts the still count even at full pace. The early return leaves the loop's timing
// alone unless Frame had slowed it.
void WebGame::Wake() {
    still_frames_ = 0;
    if (!slow_) return;
    slow_ = false;
    emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

} // namespace wickspin::app
