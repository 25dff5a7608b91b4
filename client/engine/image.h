#pragma once

#include <string>
#include <vector>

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
    std::string sprite; // empty: a plain rectangle
    // A wheel: the picture is a disc cut into one sector per entry, each given by the angle of its
    // middle in degrees counter-clockwise from twelve o'clock, in the object's own frame (it turns
    // with the object). A sector reaches halfway to its neighbours. Empty: no sectors.
    std::vector<float> sectors;
    bool raycast_target = true;
    float corner_radius = 0; // rounded corners, canvas units
};

} // namespace wickspin::engine
