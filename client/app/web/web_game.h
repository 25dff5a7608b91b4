#pragma once

#include <memory>

#include "client/app/web/web_settings.h"
#include "client/engine/engine.h"
#include "client/frontend/web/web_audio.h"
#include "client/frontend/web/web_input.h"
#include "client/frontend/web/web_renderer.h"
#include "client/game/platform/random_source.h"
#include "client/platform/relay_multiplayer.h"
#include "client/platform/web/browser_http.h"
#include "client/platform/web/browser_local_clock.h"
#include "client/platform/web/browser_social_client.h"
#include "client/platform/web/fetch_web_client.h"
#include "client/platform/web/local_storage.h"

namespace wickspin::app {

// The game as the page plays it: the native client's scenes on the browser's front-end and
// platform, one frame for each of the browser's animation frames. A screen that stays still for
// half a second runs ten frames a second on a timer instead (the browser then draws nothing at
// all), until it changes or the player touches it.
class WebGame {
public:
    explicit WebGame(const WebSettings& settings);
    ~WebGame();
    WebGame(const WebGame&) = delete;
    WebGame& operator=(const WebGame&) = delete;

    // One frame, `now_ms` the page's clock (performance.now()).
    void Frame(double now_ms);
    [[nodiscard]] engine::Engine& engine() { return engine_; }
    [[nodiscard]] const frontend::WebRenderer& renderer() const { return renderer_; }
    // The work of the frames run so far, for the page's figures.
    struct FrameTimes {
        std::uint64_t frames = 0;
        double total_ms = 0;
        double longest_ms = 0;
    };
    [[nodiscard]] const FrameTimes& frame_times() const { return times_; }
    void ResetFrameTimes() { times_ = {}; }
    // Back to a frame on every animation frame.
    void Wake();

private:
    LocalStoragePreferences preferences_;
    engine::Engine engine_;
    frontend::WebRenderer renderer_;
    frontend::WebAudio audio_;
    frontend::WebInput input_;
    BrowserHttp http_;
    RelayMultiplayer network_;
    game::SystemRandom random_;
    FetchWebClient web_;
    BrowserLocalClock clock_;
    LocalStorageCredentials credentials_;
    BrowserSocialClient social_;
    double last_ms_ = -1;
    std::uint64_t kept_before_frame_ = 0;
    std::uint64_t still_frames_ = 0; // frames in a row the renderer kept as they were
    bool slow_ = false;
    FrameTimes times_;
};

} // namespace wickspin::app
