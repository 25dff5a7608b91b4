/*
 * Checks the window by pushing SDL events onto the real queue and reading them back through
 * PollInput, and by capturing pictures after resizes. The fixture supplies an offscreen window, so
 * no display is needed. Expected values come from a 1280x720 canvas fitted into windows of other
 * shapes. The last test stands apart from the fixture because it needs opening to fail.
 */
#include <cstring>

#include <SDL.h>
#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/image.h"
#include "client/frontend/sdl/sdl_window.h"
#include "testsupport/client/offscreen_fixture.h"
#include "testsupport/client/screenshot_check.h"

namespace wickspin::frontend {
namespace {

using Kind = engine::InputEvent::Kind;

// Coordinates are window points, as SDL reports them. The left button is set because Translate
// ignores the others.
void PushMouse(Uint32 type, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

void PushKey(SDL_Keycode key, bool repeat) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    // Repeat is what tells a held key from a fresh press in Translate.
    event.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&event);
}

using SdlWindowTest = OffscreenWindowTest;

TEST_F(SdlWindowTest, opens_at_the_default_size_with_a_renderer) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window->sdl_window(), &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_STREQ(SDL_GetWindowTitle(window->sdl_window()), "Wickspin");
    EXPECT_TRUE(SDL_GetWindowFlags(window->sdl_window()) & SDL_WINDOW_RESIZABLE);
    // Holds whatever the settings ask for, since Open takes the software renderer on drivers
    // without a display.
    EXPECT_TRUE(window->software());
}

TEST_F(SdlWindowTest, a_resize_keeps_the_canvas_letterboxed_in_the_picture) {
    const engine::Color panel{200, 60, 60, 255};
    ShowScene([panel](engine::Engine& e) {
        auto& whole = e.CreateObject("Whole");
        // The panel covers the whole canvas, so any other colour inside it would be a misplaced
        // edge.
        whole.transform() = {{0, 0}, {1280, 720}, 0};
        whole.AddComponent<engine::Image>(panel);
    });
    struct Case {
        int width, height;
        PixelRect bar, canvas;
    };
    // The boxes keep about two pixels away from the canvas edges to allow for rounding. In the
    // 640x720 window the canvas covers rows 180 to 540, while the boxes end at 178 and run from
    // 182 to 538.
    const Case cases[] = {
        {640, 720, {0, 0, 640, 178}, {0, 182, 640, 356}},  // bars above and below
        {1280, 360, {0, 0, 318, 360}, {322, 0, 636, 360}}, // bars left and right
        {900, 900, {0, 0, 900, 195}, {0, 199, 900, 504}},  // 1280x720 at 0.703, 197 pixels down
    };
    for (const auto& c : cases) {
        window->SetSize(c.width, c.height);
        engine->Tick(1.0 / 60);
        const RgbaImage picture = renderer->CaptureFrame();
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        // Tolerance 0 with a fraction of 1.0 demands the exact colour in every pixel of the box.
        EXPECT_EQ(FractionNear(picture, c.bar, {0, 0, 0, 255}, 0), 1.0) << c.width << "x" << c.height;
        EXPECT_EQ(FractionNear(picture, c.canvas, panel, 0), 1.0) << c.width << "x" << c.height;
        const Letterbox box = window->letterbox();
        // The tighter side decides: 640x720 gives min(0.5, 1.0), so the scale is 0.5.
        EXPECT_FLOAT_EQ(box.scale, std::min(c.width / 1280.0F, c.height / 720.0F));
    }
}

TEST_F(SdlWindowTest, mouse_positions_map_to_canvas_coordinates_through_the_letterbox) {
    window->SetSize(640, 720); // canvas at half size, 180 pixels down
    (void)window->PollInput();
    PushMouse(SDL_MOUSEBUTTONDOWN, 320, 360);
    PushMouse(SDL_MOUSEBUTTONUP, 0, 180);
    PushMouse(SDL_MOUSEBUTTONDOWN, 640, 540);
    PushMouse(SDL_MOUSEBUTTONDOWN, 100, 50); // on the top bar
    const auto input = window->PollInput();
    ASSERT_EQ(input.size(), 4U);
    // Take off 180 from y, then divide both by 0.5: (320, 360) gives (640, 360). On the bar, (50 -
    // 180) / 0.5 is -260, which shows that positions off the canvas are passed on unclamped.
    const engine::Vec2 expected[] = {{640, 360}, {0, 0}, {1280, 720}, {200, -260}};
    const Kind kinds[] = {Kind::PointerDown, Kind::PointerUp, Kind::PointerDown, Kind::PointerDown};
    for (std::size_t i = 0; i < input.size(); ++i) {
        EXPECT_EQ(input[i].kind, kinds[i]);
        EXPECT_NEAR(input[i].position.x, expected[i].x, 0.01) << i;
        EXPECT_NEAR(input[i].position.y, expected[i].y, 0.01) << i;
    }
}

TEST_F(SdlWindowTest, a_click_in_a_resized_window_presses_the_button_under_it) {
    int presses = 0;
    ShowScene([&presses](engine::Engine& e) {
        auto& button = e.CreateObject("Button");
        // Covers x 100 to 300 and y 100 to 200 on the canvas.
        button.transform() = {{100, 100}, {200, 100}, 0};
        button.AddComponent<engine::Image>(engine::Color{90, 90, 200, 255});
        button.AddComponent<engine::Button>().AddListener([&presses] { ++presses; });
    });
    window->SetSize(640, 720);
    PushMouse(SDL_MOUSEBUTTONDOWN, 100, 180 + 75); // canvas (200, 150)
    PushMouse(SDL_MOUSEBUTTONUP, 100, 180 + 75);
    // Polling only collects the events; they reach the button once they are posted and the engine
    // ticks.
    for (auto& event : window->PollInput()) engine->PostInput(event);
    engine->Tick(1.0 / 60);
    EXPECT_EQ(presses, 1);
    // The same window point before the resize would have been canvas (100, 255): outside it.
    PushMouse(SDL_MOUSEBUTTONDOWN, 50, 180 + 255 / 2);
    PushMouse(SDL_MOUSEBUTTONUP, 50, 180 + 255 / 2);
    for (auto& event : window->PollInput()) engine->PostInput(event);
    engine->Tick(1.0 / 60);
    EXPECT_EQ(presses, 1);
}

TEST_F(SdlWindowTest, keys_and_typed_text_become_engine_input) {
    (void)window->PollInput();
    PushKey(SDLK_SPACE, false);
    PushKey(SDLK_SPACE, true); // a held Space does not repeat
    PushKey(SDLK_RETURN, false);
    PushKey(SDLK_KP_ENTER, false);
    PushKey(SDLK_ESCAPE, false);
    PushKey(SDLK_BACKSPACE, false);
    PushKey(SDLK_BACKSPACE, true); // a held Backspace does
    PushKey(SDLK_TAB, false);
    PushKey(SDLK_a, false); // letters come as text, not keys
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // SDL's event holds the text in a small fixed array; two bytes and the terminator fit easily.
    std::strcpy(text.text.text, "é");
    SDL_PushEvent(&text);
    const auto input = window->PollInput();
    using engine::Key;
    const Key keys[] = {Key::Space, Key::Enter, Key::Enter, Key::Escape, Key::Backspace, Key::Backspace, Key::Tab};
    // Nine key events went in. The repeated Space and the letter are dropped, which leaves seven,
    // plus the text.
    ASSERT_EQ(input.size(), std::size(keys) + 1);
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(input[i].kind, Kind::KeyDown) << i;
        EXPECT_EQ(input[i].key, keys[i]) << i;
    }
    EXPECT_EQ(input.back().kind, Kind::Text);
    EXPECT_EQ(input.back().text, "é");
    EXPECT_FALSE(window->quit_requested());
}

TEST_F(SdlWindowTest, closing_the_window_asks_to_quit) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // The quit request must show up in the flag alone, with no engine input beside it.
    EXPECT_TRUE(window->PollInput().empty());
    EXPECT_TRUE(window->quit_requested());
}

TEST(SdlWindowOpen, without_a_usable_video_driver_it_reports_why) {
    // SDL chooses its driver when the video subsystem starts, so the variable has to be set before
    // Open and video must not be running already.
    SDL_setenv("SDL_VIDEODRIVER", "no_such_video_driver", 1);
    auto opened = SdlWindow::Open({});
    EXPECT_FALSE(opened.window);
    // Only Open's first failure says "no display", so this also proves that it stopped before
    // trying to create a window.
    EXPECT_NE(opened.error.find("no display"), std::string::npos) << opened.error;
}

} // namespace
} // namespace wickspin::frontend
