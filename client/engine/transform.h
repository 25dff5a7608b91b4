#pragma once

#include "client/engine/geometry.h"

namespace wickspin::engine {

// Placement of an object inside its parent: a rectangle whose position is relative to the parent's
// top-left corner, turned by rotation_z degrees (counter-clockwise on screen) about its own centre.
// Children turn with their parent. An object whose size is 0 takes its parent's rectangle.
struct Transform {
    Vec2 position;
    Vec2 size;
    float rotation_z = 0;
    friend bool operator==(const Transform&, const Transform&) = default;
};

} // namespace wickspin::engine
