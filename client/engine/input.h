#pragma once

#include <string>

#include "client/engine/geometry.h"

namespace wickspin::engine {

enum class Key { None, Space, Enter, Escape, Backspace, Tab };

// One input event from a front-end, in canvas coordinates.
struct InputEvent {
    enum class Kind { PointerDown, PointerUp, KeyDown, Text };
    Kind kind = Kind::PointerDown;
    Vec2 position;
    Key key = Key::None;
    std::string text; // Text: UTF-8 typed
};

} // namespace wickspin::engine
