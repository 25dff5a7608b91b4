#pragma once

#include <memory>

#include <SDL.h>
#include <gtest/gtest.h>

#include "client/engine/engine.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"

namespace wickspin::frontend {

// A real window on SDL's offscreen video driver, so picture tests need no display, with an engine
// whose scene the test builds.
class OffscreenWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto opened = SdlWindow::Open({});
        ASSERT_TRUE(opened.window) << opened.error;
        window = std::move(opened.window);
        engine = std::make_unique<engine::Engine>();
        engine->log().set_console(false);
    }
    void TearDown() override {
        renderer.reset();
        engine.reset();
        window.reset();
    }

    // Loads a scene made by `build` and draws one frame of it.
    template <class Build> void ShowScene(Build build, RendererSettings settings = {}) {
        renderer = std::make_unique<SdlRenderer>(*window, engine->log(), std::move(settings));
        engine->set_renderer(renderer.get());
        engine->RegisterScene("picture", [build](engine::Engine& e) { build(e); });
        engine->LoadScene("picture");
        engine->Tick(1.0 / 60);
    }

    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<SdlRenderer> renderer;
};

} // namespace wickspin::frontend
