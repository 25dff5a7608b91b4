#pragma once

#include "client/engine/component.h"

namespace wickspin::engine {

// Lays an object's children out left to right, `spacing` apart, in child order.
class RowLayout final : public CloneableComponent<RowLayout> {
public:
    explicit RowLayout(float gap = 8) : spacing(gap) {}
    float spacing = 8;
};

} // namespace wickspin::engine
