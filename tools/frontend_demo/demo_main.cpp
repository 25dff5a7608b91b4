// A look at the front-end on its own: the demo wheel scene in a real window, with music; the
// button (or Space) spins the wheel. Can save a screenshot and stop after some frames, which is
// how the picture is checked under Xvfb or the offscreen driver.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "client/engine/audio.h"
#include "client/engine/button.h"
#include "client/engine/engine.h"
#include "client/frontend/sdl/frame_pacer.h"
#include "client/frontend/sdl/sdl_audio.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"
#include "tools/frontend_demo/demo_scene.h"

namespace {

using namespace wickspin;

// Turns the wheel by a random-looking amount over four seconds, easing out, then plays a clip.
class DemoSpin final : public engine::Component {
public:
    // Looks up the button by name, so the scene must already hold "SpinButton" when this runs. The
    // popup sound gets a child object and a source of its own, apart from the looping music, and
    // popup_ keeps a plain pointer to it for Update.
    void Start() override {
        auto& button = *engine().Find("SpinButton")->GetComponent<engine::Button>();
        button.AddListener([this] { Spin(); });
        auto& music = gameObject().AddComponent<engine::AudioSource>();
        music.channel = engine::AudioChannel::Music;
        music.clip = "music";
        music.loop = true;
        music.Play();
        popup_ = &engine().CreateObject("PopupSound", &gameObject()).AddComponent<engine::AudioSource>();
        popup_->clip = "runs4";
    }
    void Update(double delta) override {
        if (left_ <= 0) return;
        // Clamping at zero makes the last step land exactly on to_ and lets the test for 0 below
        // hold once per spin, so the clip plays once.
        left_ = std::max(0.0, left_ - delta);
        const double done = 1 - left_ / kSeconds;
        // Cubic ease-out: halfway through the time, done is 0.5 and eased is 1 - 0.125 = 0.875, so
        // most of the turn is already behind.
        const double eased = 1 - std::pow(1 - done, 3);
        engine().Find("Wheel")->transform().rotation_z = static_cast<float>(from_ + (to_ - from_) * eased);
        if (left_ == 0) popup_->Play();
    }

private:
    static constexpr double kSeconds = 4.2;
    void Spin() {
        // A press during a spin is ignored; otherwise from_ and to_ would change under the running
        // animation.
        if (left_ > 0) return;
        from_ = engine().Find("Wheel")->transform().rotation_z;
        const auto& sectors = frontend::demo::kDemoSectors;
        // Four full turns plus a sector angle, added to the current rotation. Stepping by 7
        // through ten sectors visits indices 0, 7, 4, 1 and so on, each once before any repeats.
        // From a start of 37 degrees the first spin ends at 1477 and the second, adding 252, at
        // 3169.
        to_ = from_ + 1440 + sectors[static_cast<std::size_t>(spins_++ * 7) % sectors.size()];
        left_ = kSeconds;
    }
    engine::AudioSource* popup_ = nullptr;
    double from_ = 0, to_ = 0, left_ = 0;
    int spins_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Wickspin front-end demo"};
    int frames = 0;
    std::string screenshot;
    std::string clips = "assets/audio";
    float turn = 37;
    app.add_option("--frames", frames, "stop after this many frames (0: run until closed)");
    app.add_option("--screenshot", screenshot, "save the last frame as this PNG");
    app.add_option("--clips", clips, "folder of the sound clips");
    app.add_option("--turn", turn, "the wheel's starting turn, degrees counter-clockwise");
    CLI11_PARSE(app, argc, argv);

    engine::Engine engine;
    auto opened = frontend::SdlWindow::Open({});
    if (!opened.window) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return 1;
    }
    frontend::SdlWindow& window = *opened.window;
    frontend::SdlRenderer renderer(window, engine.log());
    auto audio = frontend::SdlAudio::Open({clips}, engine.log());
    engine.set_audio(audio.get());
    engine.set_renderer(&renderer);
    engine.RegisterScene("Demo", [turn](engine::Engine& e) {
        // The scene comes first because DemoSpin finds the wheel and the button by name.
        frontend::demo::BuildWheelScene(e, turn);
        e.CreateObject("Demo").AddComponent<DemoSpin>();
    });
    engine.LoadScene("Demo");

    frontend::FramePacer pacer({60, window.vsync(), 0.25});
    for (int frame = 0; frames == 0 || frame < frames; ++frame) {
        // Input is posted before the tick, so that a press is already with the engine when the
        // frame runs.
        for (auto& event : window.PollInput()) engine.PostInput(std::move(event));
        if (window.quit_requested() || engine.quit_requested()) break;
        engine.Tick(pacer.NextFrame());
    }
    // Reached after a quit as well as after the last counted frame; a failed save turns into exit
    // code 1.
    if (!screenshot.empty() && !renderer.SaveScreenshot(screenshot)) return 1;
    return 0;
}
