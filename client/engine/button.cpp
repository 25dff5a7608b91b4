#include "client/engine/button.h"

#include "client/engine/game_object.h"

namespace wickspin::engine {

bool Button::Press() {
    if (!interactable || !gameObject().activeInHierarchy()) return false;
    // Copy first: a handler may add or remove handlers.
    const auto handlers = on_click_;
    for (const auto& handler : handlers) handler(*this);
    return true;
}

} // namespace wickspin::engine
