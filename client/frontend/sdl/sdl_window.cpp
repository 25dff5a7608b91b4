/*
 * Opens the SDL window with its renderer and turns SDL's events into the engine's input events.
 * Open does everything that can fail and gives the constructor finished handles, which the
 * destructor releases. PollInput and WaitInput both pass events to Translate, which appends input
 * in order of arrival but keeps quitting and exposure as flags on the window. Pointer positions
 * are converted with the same Letterbox fit that letterbox() returns, so a click lands on what is
 * drawn there.
 */
#include "client/frontend/sdl/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <SDL.h>

namespace wickspin::frontend {

namespace {

// Keys not listed give None, which Translate drops; typed characters arrive separately as text
// events.
engine::Key KeyOf(SDL_Keycode code) {
    switch (code) {
    case SDLK_SPACE:
        return engine::Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return engine::Key::Enter;
    case SDLK_ESCAPE:
        return engine::Key::Escape;
    case SDLK_BACKSPACE:
        return engine::Key::Backspace;
    case SDLK_TAB:
        return engine::Key::Tab;
    default:
        return engine::Key::None;
    }
}

// SDL names a driver only once video is initialised; before that this returns false, so Open calls
// it after SDL_InitSubSystem.
bool DriverHasNoDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    const std::string_view name = driver;
    return name == "offscreen" || name == "dummy";
}

// Whether the player (or a test) asked for the driver SDL chose. Without a display SDL falls back
// to its offscreen driver by itself, which would open a window nobody can see.
bool DriverAskedFor() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const char* driver = SDL_GetCurrentVideoDriver();
    return asked && driver && SDL_strcasecmp(asked, driver) == 0;
}

} // namespace

// Each failure releases what was made so far, in reverse order, and returns a null window with the
// reason.
SdlWindow::Opened SdlWindow::Open(const WindowSettings& settings) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return {nullptr, std::string("no display for a window (") + SDL_GetError() + ")"};
    }
    if (DriverHasNoDisplay() && !DriverAskedFor()) {
        // The message is built before the subsystem is shut down, because afterwards SDL has no
        // current driver to name.
        std::string error = std::string("no display: SDL has only its ") + SDL_GetCurrentVideoDriver() + " driver";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return {nullptr, error};
    }
    SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, settings.width,
                                          settings.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        // SDL_GetError is read before the clean-up, whose own calls could replace the message.
        std::string error = std::string("cannot open a window (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return {nullptr, error};
    }
    const bool software = settings.software_renderer || DriverHasNoDisplay();
    // Without a display, the window's pixels stay in memory: no GPU context behind them.
    if (DriverHasNoDisplay()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = nullptr;
    if (!software) {
        // Vsync is requested only here, for the accelerated renderer. If that cannot be made,
        // `renderer` stays null and the software one is tried next.
        const Uint32 flags = SDL_RENDERER_ACCELERATED | (settings.vsync ? Uint32{SDL_RENDERER_PRESENTVSYNC} : Uint32{0});
        renderer = SDL_CreateRenderer(window, -1, flags);
    }
    // The software renderer reads back reliably and needs no GPU, which is what offscreen runs want.
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::string error = std::string("cannot make a renderer for the window (") + SDL_GetError() + ")";
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return {nullptr, error};
    }
    // The flags above are only a request, so what the renderer really got is read back: after
    // falling back to software, is_software is true even though the settings did not ask for it.
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    const bool vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    const bool is_software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // Lets fills with an alpha below 255 mix with what is under them; SDL's default for drawing
    // overwrites it.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // Needed for SDL_TEXTINPUT events to arrive; the destructor stops it again.
    SDL_StartTextInput();
    return {std::unique_ptr<SdlWindow>(new SdlWindow(window, renderer, settings.canvas, vsync, is_software)), {}};
}

SdlWindow::SdlWindow(SDL_Window* window, SDL_Renderer* renderer, engine::Vec2 canvas, bool vsync, bool software)
    : window_(window), renderer_(renderer), canvas_(canvas), vsync_(vsync), software_(software) {}

// The renderer belongs to the window and goes first. SDL counts the users of a subsystem, so the
// last call undoes just the one SDL_InitSubSystem made in Open.
SdlWindow::~SdlWindow() {
    SDL_StopTextInput();
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Empties the queue without waiting; the result is empty when nothing happened or when the events
// only set flags.
std::vector<engine::InputEvent> SdlWindow::PollInput() {
    std::vector<engine::InputEvent> input;
    SDL_Event event;
    while (SDL_PollEvent(&event)) Translate(event, input);
    return input;
}

// Sleeps until an event comes or the time is up, at most a quarter of a second, then takes
// everything queued as PollInput does.
std::vector<engine::InputEvent> SdlWindow::WaitInput(double seconds) {
    constexpr double kLongestWait = 0.25;
    // Rounded up, so a wait of 0.0004 seconds becomes 1 millisecond and not 0, which would make
    // the caller spin. A wait of 3 seconds is cut to 250 milliseconds; zero or less skips the
    // wait.
    const int milliseconds = static_cast<int>(std::ceil(std::min(seconds, kLongestWait) * 1000));
    std::vector<engine::InputEvent> input;
    SDL_Event event;
    // The wait has already taken this event off the queue, so it must be translated here or it
    // would be lost.
    if (milliseconds > 0 && SDL_WaitEventTimeout(&event, milliseconds) == 1) Translate(event, input);
    while (SDL_PollEvent(&event)) Translate(event, input);
    return input;
}

void SdlWindow::Translate(const SDL_Event& event, std::vector<engine::InputEvent>& out) {
    using Kind = engine::InputEvent::Kind;
    switch (event.type) {
    case SDL_QUIT:
        quit_requested_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN)
            exposed_ = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Other buttons are ignored both down and up, so the engine never sees half of a click.
        if (event.button.button != SDL_BUTTON_LEFT) break;
        out.push_back({event.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                       WindowToCanvas({static_cast<float>(event.button.x), static_cast<float>(event.button.y)}),
                       engine::Key::None,
                       {}});
        break;
    case SDL_MOUSEMOTION:
        out.push_back({Kind::PointerMove,
                       WindowToCanvas({static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)}),
                       engine::Key::None,
                       {}});
        break;
    case SDL_MOUSEWHEEL: {
        // Flipped scrolling reports the opposite sign; undoing that makes positive mean away from
        // the player. A turn of 2 away gives rows = -2 either way.
        const int away = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        // A purely sideways turn has y = 0 and scrolls nothing.
        if (away == 0) break;
        int x = 0;
        int y = 0;
        // Gives the pointer in window points, the same units as the button and motion events, so
        // it takes the same conversion.
        SDL_GetMouseState(&x, &y);
        engine::InputEvent scroll{
            Kind::Scroll, WindowToCanvas({static_cast<float>(x), static_cast<float>(y)}), engine::Key::None, {}};
        scroll.rows = -away; // turned away from the player: back towards the list's start
        out.push_back(std::move(scroll));
        break;
    }
    case SDL_KEYDOWN: {
        const engine::Key key = KeyOf(event.key.keysym.sym);
        // Holding a key repeats only Backspace; a held Space must not press a button again and again.
        if (key == engine::Key::None || (event.key.repeat && key != engine::Key::Backspace)) break;
        out.push_back({Kind::KeyDown, {}, key, {}});
        break;
    }
    case SDL_TEXTINPUT:
        // UTF-8, and one event can carry more than one character.
        out.push_back({Kind::Text, {}, engine::Key::None, event.text.text});
        break;
    default:
        break;
    }
}

// Worked out anew on each call, so it follows a resize at once; a copy kept by the caller does
// not.
Letterbox SdlWindow::letterbox() const {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    return Letterbox::Fit(canvas_, width, height);
}

// Takes window points to output pixels first, then through the letterbox to the canvas.
engine::Vec2 SdlWindow::WindowToCanvas(engine::Vec2 window_point) const {
    // On high-density displays the renderer has more pixels than the window has points.
    int window_width = 0;
    int window_height = 0;
    SDL_GetWindowSize(window_, &window_width, &window_height);
    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    // A window 800 points wide with 1600 output pixels gives a factor of 2, so x = 100 becomes
    // pixel 200. A window without width keeps the factor 1 instead of dividing by zero.
    const float sx = window_width > 0 ? static_cast<float>(output_width) / static_cast<float>(window_width) : 1;
    const float sy = window_height > 0 ? static_cast<float>(output_height) / static_cast<float>(window_height) : 1;
    return Letterbox::Fit(canvas_, output_width, output_height).ToCanvas({window_point.x * sx, window_point.y * sy});
}

// The size is in window points, so on a high-density display the output can have more pixels than
// given here.
void SdlWindow::SetSize(int width, int height) { SDL_SetWindowSize(window_, width, height); }

} // namespace wickspin::frontend
