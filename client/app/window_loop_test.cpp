// The window's loop on a real window (SDL's offscreen driver).
#include <SDL.h>
#include <gtest/gtest.h>

#include "client/app/window_loop.h"
#include "client/engine/text.h"

namespace wickspin::app {
namespace {

// Shows "Waiting", then "Go!" once its timed wait is over.
struct Countdown : engine::Component {
    engine::Text* label = nullptr;
    bool done = false;
    void Awake() override { StartCoroutine(Count()); }
    engine::Routine Count() {
        co_await engine::WaitForSeconds(0.4);
        label->text = "Go!";
        done = true;
    }
};

// A still screen waits for input up to its next timed wait in one step and draws nothing meanwhile;
// the wait counts in full as game time, so the timed routine comes due when it should.
TEST(WindowLoop, a_still_screen_sleeps_until_its_next_timed_wait_and_draws_only_what_changed) {
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto opened = frontend::SdlWindow::Open({});
    ASSERT_TRUE(opened.window) << opened.error;
    engine::Engine engine;
    engine.log().set_console(false);
    frontend::SdlRenderer renderer(*opened.window, engine.log());
    engine.set_renderer(&renderer);
    Countdown* countdown = nullptr;
    engine.RegisterScene("still", [&](engine::Engine& e) {
        auto& object = e.CreateObject("label");
        object.transform() = {{100, 100}, {400, 60}, 0};
        auto& label = object.AddComponent<engine::Text>("Waiting", 30);
        countdown = &object.AddComponent<Countdown>();
        countdown->label = &label;
    });
    engine.LoadScene("still");
    WindowLoop loop(engine, *opened.window, renderer);
    loop.Step(); // builds the scene and draws it
    int steps = 0;
    while (!countdown->done && steps < 100) {
        loop.Step();
        ++steps;
    }
    EXPECT_TRUE(countdown->done);
    EXPECT_LE(steps, 4) << "a 60th of a second per step would take about 24";
    EXPECT_GE(engine.time(), 0.4);
    EXPECT_EQ(renderer.frames_drawn(), 2U) << "the first frame and the changed one";
    engine.set_renderer(nullptr);
}

} // namespace
} // namespace wickspin::app
