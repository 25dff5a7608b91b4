#pragma once

#include <string>

#include "client/engine/component.h"
#include "client/engine/geometry.h"

namespace wickspin::engine {

// A filled rectangle, or a named picture from the front-end's art, tinted by `color`. It catches
// pointer presses so that what lies beneath it is not clicked.
class Image final : public CloneableComponent<Image> {
public:
    Image() = default;
    explicit Image(Color colour, std::string picture = {}) : color(colour), sprite(std::move(picture)) {}

    Color color{255, 255, 255, 255};
    std::string sprite;      // empty: a plain rectangle
    bool raycast_target = true;
    float corner_radius = 0; // rounded corners, canvas units
};

} // namespace wickspin::engine
