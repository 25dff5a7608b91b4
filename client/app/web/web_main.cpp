// The page's game: the settings the page was served with, then a frame on every animation frame.
#include <cstdlib>
#include <memory>

#include <emscripten/emscripten.h>

#include "client/app/web/page_inspection.h"
#include "client/app/web/web_game.h"
#include "client/platform/web/page_platform.h"

namespace {

void RunFrame(void* game) { static_cast<wickspin::app::WebGame*>(game)->Frame(emscripten_get_now()); }

} // namespace

int main() {
    using namespace wickspin;
    const std::unique_ptr<char, decltype(&std::free)> text(wickspin_page_settings(), &std::free);
    std::vector<std::string> problems;
    const auto settings = app::ParseWebSettings(text ? text.get() : "{}", problems);
    // The game lives as long as the page.
    auto* game = new app::WebGame(settings);
    for (const auto& problem : problems) game->engine().log().Error(problem);
    app::InspectGame(*game);
    emscripten_set_main_loop_arg(&RunFrame, game, 0, false);
    return 0;
}
