#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/engine/geometry.h"
#include "client/engine/object_id.h"
#include "client/engine/text.h"

namespace wickspin::engine {

class Engine;
class GameObject;

// Where an object ends up on the canvas: its centre, size and total rotation.
struct Placement {
    Vec2 center;
    Vec2 size;
    float rotation = 0; // degrees, counter-clockwise on screen
};

// One thing to draw, in painting order. Texts and sprite names point into the object tree, which
// outlives the list for the frame it is drawn in.
struct DrawItem {
    enum class Kind { Rect, Sprite, Text };
    Kind kind = Kind::Rect;
    ObjectId object;
    Placement placement;
    Color color;
    float corner_radius = 0;
    const std::string* sprite = nullptr;
    const std::vector<float>* sectors = nullptr; // the image's wheel sectors, when it has any
    const std::string* text = nullptr;
    std::string owned_text; // text made for this frame (a text input's dots)
    int font_size = 0;
    TextAlign align = TextAlign::Center;
    bool bold = false;
    // A field's text: one line whose end shows when it is too long (a label shrinks, then wraps).
    bool shows_end = false;
};

// Fills `out` with every visible image and text of the engine's tree, parents before children.
// Reuses the vector's storage.
void BuildDrawList(const Engine& engine, std::vector<DrawItem>& out);

// A digest (FNV-1a) of what the list shows, mixed into `seed`: two lists with the same digest draw
// the same picture, so a front-end need not draw a frame again whose digest is unchanged.
[[nodiscard]] std::uint64_t DigestOf(const std::vector<DrawItem>& items, std::uint64_t seed = 14695981039346656037ULL);

// Placement of one object (walks up its parents).
Placement PlacementOf(const GameObject& object, Vec2 canvas_size);

// Whether a canvas point lies inside a placed rectangle.
bool Contains(const Placement& placement, Vec2 point);

} // namespace wickspin::engine
