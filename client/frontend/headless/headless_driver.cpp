#include "client/frontend/headless/headless_driver.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "client/engine/text.h"

namespace wickspin::frontend {

namespace {
bool IsGenericName(const std::string& name) { return name == "Label" || name == "Text" || name == "Message"; }

// "SpinButton.Label" rather than a bare "Label": the nearest ancestor with a name of its own.
std::string DisplayName(const engine::GameObject& object) {
    if (!IsGenericName(object.name())) return object.name();
    for (const auto* up = object.parent(); up && up->parent(); up = up->parent()) {
        if (!IsGenericName(up->name())) return up->name() + "." + object.name();
    }
    return object.name();
}
} // namespace

HeadlessDriver::HeadlessDriver(engine::Engine& engine, std::ostream& out, Settings settings)
    : engine_(engine), out_(out), settings_(settings) {}

void HeadlessDriver::Step() {
    engine_.Tick(settings_.frame_seconds);
    PrintChangedLabels();
}

bool HeadlessDriver::RunUntil(const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double first_time = engine_.time();
    while (engine_.time() - first_time < settings_.max_game_seconds) {
        Step();
        if (done() || engine_.quit_requested()) return true;
        if (settings_.speed > 0) {
            // Keep game time at `speed` times real time.
            const auto due = start + std::chrono::duration<double>((engine_.time() - first_time) / settings_.speed);
            std::this_thread::sleep_until(due);
        }
    }
    return false;
}

void HeadlessDriver::PrintChangedLabels() {
    std::vector<const engine::GameObject*> stack;
    for (const auto* root : {&engine_.scene_root(), &engine_.persistent_root()}) {
        stack.assign(1, root);
        while (!stack.empty()) {
            const auto* object = stack.back();
            stack.pop_back();
            if (!object->activeSelf()) continue;
            if (const auto* text = object->GetComponent<engine::Text>(); text && !text->text.empty()) {
                auto& last = shown_[object->id()];
                const bool fresh = last.frame + 1 != engine_.frameCount() || last.text != text->text;
                last.frame = engine_.frameCount();
                if (fresh) {
                    last.text = text->text;
                    char stamp[32];
                    std::snprintf(stamp, sizeof stamp, "[%7.2fs] ", engine_.time());
                    out_ << stamp << DisplayName(*object) << ": " << text->text << '\n';
                }
            }
            for (auto it = object->children().rbegin(); it != object->children().rend(); ++it) stack.push_back(it->get());
        }
    }
    std::erase_if(shown_, [&](const auto& entry) { return entry.second.frame != engine_.frameCount(); });
    out_.flush();
}

} // namespace wickspin::frontend
