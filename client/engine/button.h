#pragma once

#include <functional>
#include <vector>

#include "client/engine/component.h"
#include "client/engine/geometry.h"
#include "client/engine/input.h"

namespace wickspin::engine {

// A pressable control. Click handlers are added at run time and called in the order added; a press
// does nothing while the button is not interactable. `tint` colours its image.
class Button final : public CloneableComponent<Button> {
public:
    bool interactable = true;
    Color tint{255, 255, 255, 255};
    Key hotkey = Key::None; // a key that presses it while it is visible and no text input is selected

    void AddListener(std::function<void()> handler) {
        on_click_.push_back([handler = std::move(handler)](Button&) { handler(); });
    }
    // A handler that is told which button was pressed: a copy of a template gets its own.
    void AddListener(std::function<void(Button&)> handler) { on_click_.push_back(std::move(handler)); }
    void RemoveAllListeners() { on_click_.clear(); }
    [[nodiscard]] std::size_t listener_count() const { return on_click_.size(); }

    // A press from the pointer, the keyboard or a driver: runs the handlers when interactable and
    // the button is active in the hierarchy. Returns whether it ran them.
    bool Press();

private:
    std::vector<std::function<void(Button&)>> on_click_;
};

} // namespace wickspin::engine
