#pragma once

#include <string>

#include "client/engine/geometry.h"

namespace wickspin::engine {

enum class Key { None, Space, Enter, Escape, Backspace, Tab };

// One input event from a front-end, in canvas coordinates.
struct InputEvent {
    // PointerMove: where the pointer is now, pressed or not. Scroll: the wheel turned over
    // `position`, `rows` towards the end of a list (negative: towards its start).
    enum class Kind { PointerDown, PointerUp, KeyDown, Text, PointerMove, Scroll };
    Kind kind = Kind::PointerDown;
    Vec2 position;
    Key key = Key::None;
    std::string text; // Text: UTF-8 typed
    int rows = 0;     // Scroll
};

} // namespace wickspin::engine
