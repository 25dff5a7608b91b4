#pragma once

#include <functional>
#include <vector>

#include "client/engine/engine.h"
#include "client/frontend/web/web_renderer.h"

namespace wickspin::frontend {

// The page's pointer (mouse, pen and touch: one finger is one click), keys and typed text as
// engine input in canvas coordinates, through the renderer's letterbox (a press on a bar hits
// nothing). The page's hidden text field holds the focus while a text field of the game is
// selected, so a phone shows its keyboard: it is focused inside the tap that selects the field, as
// phones require. One at a time: the page's events reach the one attached.
class WebInput {
public:
    WebInput(engine::Engine& engine, const WebRenderer& renderer);
    ~WebInput();
    WebInput(const WebInput&) = delete;
    WebInput& operator=(const WebInput&) = delete;

    // What arrived since the last call.
    [[nodiscard]] std::vector<engine::InputEvent> Take();
    // Called as an event arrives, between frames (the page may be running its frames slowly).
    void set_on_event(std::function<void()> on_event) { on_event_ = std::move(on_event); }
    // Keeps the page's text field focused exactly while a text field is selected.
    void FollowSelection();

    // The page's events (page_bridge.js calls them through the exported functions).
    // Returns whether the press lands on a text field.
    bool Pointer(engine::InputEvent::Kind kind, double x, double y);
    // The wheel turned over (x, y) by `rows` towards the end of a list.
    void Scroll(double x, double y, int rows);
    void Key(engine::Key key);
    void Text(const char* utf8);

private:
    [[nodiscard]] bool OnTextField(engine::Vec2 point) const;

    engine::Engine& engine_;
    const WebRenderer& renderer_;
    std::vector<engine::InputEvent> events_;
    std::function<void()> on_event_;
    bool field_focused_ = false;
};

} // namespace wickspin::frontend
