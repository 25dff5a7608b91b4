#include "client/app/web/page_inspection.h"

#include <string>
#include <string_view>

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include "client/app/shown_verdict.h"
#include "client/engine/button.h"
#include "client/engine/text.h"
#include "client/engine/text_input.h"

namespace wickspin::app {

namespace {

WebGame* inspected = nullptr;
std::string answer; // what the last call returns, kept until the next

// The first object of `name` under `object`, depth first, a shown one before a hidden one.
engine::GameObject* Below(const engine::GameObject& object, std::string_view name, bool shown_only) {
    for (const auto& child : object.children()) {
        if (child->name() == name && (!shown_only || child->activeInHierarchy())) return child.get();
        if (auto* found = Below(*child, name, shown_only)) return found;
    }
    return nullptr;
}

// "Name" is the first shown object of that name (else the first of that name); "Screen/Part/..."
// each part below the one before it, the same way.
engine::GameObject* Named(const char* path) {
    if (!inspected || !path) return nullptr;
    std::string_view rest(path);
    const auto take = [&rest] {
        const auto slash = rest.find('/');
        const auto part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        return part;
    };
    const auto& engine = inspected->engine();
    const auto first = take();
    auto* object = Below(engine.persistent_root(), first, true);
    if (!object) object = Below(engine.scene_root(), first, true);
    if (!object) object = engine.Find(first);
    while (object && !rest.empty()) {
        const auto part = take();
        auto* shown = Below(*object, part, true);
        object = shown ? shown : Below(*object, part, false);
    }
    return object;
}

} // namespace

void InspectGame(WebGame& game) { inspected = &game; }

} // namespace wickspin::app

extern "C" {
EMSCRIPTEN_KEEPALIVE int wickspin_inspect_shown(const char* path) {
    const auto* object = wickspin::app::Named(path);
    return object && object->activeInHierarchy() ? 1 : 0;
}

// The label of the object: its own text, a text field's text, or the first text under it.
EMSCRIPTEN_KEEPALIVE const char* wickspin_inspect_text(const char* path) {
    using namespace wickspin;
    app::answer.clear();
    if (const auto* object = app::Named(path)) {
        if (const auto* field = object->GetComponent<engine::TextInput>()) {
            app::answer = field->text;
        } else if (const auto* label = object->GetComponentInChildren<engine::Text>()) {
            app::answer = label->text;
        }
    }
    return app::answer.c_str();
}

// The object's centre and size in the canvas's pixels, and for a button whether a press at its
// centre would reach it (it takes presses and nothing drawn over it catches them first), as JSON
// ({} when it is not shown).
EMSCRIPTEN_KEEPALIVE const char* wickspin_inspect_where(const char* path) {
    using namespace wickspin;
    auto json = nlohmann::json::object();
    if (const auto* object = app::Named(path); object && object->activeInHierarchy()) {
        const auto& engine = app::inspected->engine();
        const auto& box = app::inspected->renderer().letterbox();
        const auto placement = engine::PlacementOf(*object, engine.canvas_size());
        const auto centre = box.ToOutput(placement.center);
        json = {
            {"x", centre.x}, {"y", centre.y}, {"width", placement.size.x * box.scale}, {"height", placement.size.y * box.scale}};
        if (const auto* button = object->GetComponent<engine::Button>())
            json["interactable"] = button->interactable && engine.HitTest(placement.center) == object;
    }
    app::answer = json.dump();
    return app::answer.c_str();
}

// The frames so far: how many, their work in milliseconds (total and longest), how many were drawn
// and how many kept as they were; `reset` starts the count again.
EMSCRIPTEN_KEEPALIVE const char* wickspin_inspect_frames(int reset) {
    using namespace wickspin;
    if (!app::inspected) return "{}";
    const auto& times = app::inspected->frame_times();
    const auto& renderer = app::inspected->renderer();
    app::answer = nlohmann::json{{"frames", times.frames},
                                 {"total_ms", times.total_ms},
                                 {"longest_ms", times.longest_ms},
                                 {"drawn", renderer.frames_drawn()},
                                 {"kept", renderer.frames_kept()}}
                      .dump();
    if (reset) app::inspected->ResetFrameTimes();
    return app::answer.c_str();
}
// "win" or "loss" once the match's result shows one, else empty.
EMSCRIPTEN_KEEPALIVE const char* wickspin_inspect_verdict() {
    wickspin::app::answer = wickspin::app::ShownVerdict().value_or("");
    return wickspin::app::answer.c_str();
}
}
