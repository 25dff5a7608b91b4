#pragma once

#include <compare>
#include <cstdint>
#include <functional>

namespace wickspin::engine {

// A weak reference to a game object: a slot index plus the generation the slot had when the object
// was made. A destroyed object's slot gets a new generation, so stale ids resolve to nothing.
struct ObjectId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0; // 0 never names a live object

    [[nodiscard]] bool valid() const { return generation != 0; }
    friend bool operator==(const ObjectId&, const ObjectId&) = default;
    friend auto operator<=>(const ObjectId&, const ObjectId&) = default;
};

} // namespace wickspin::engine

template <> struct std::hash<wickspin::engine::ObjectId> {
    std::size_t operator()(const wickspin::engine::ObjectId& id) const noexcept {
        // Both halves in 64 bits first: a 32-bit size_t (the browser build) cannot be shifted by 32.
        return std::hash<std::uint64_t>{}((std::uint64_t{id.generation} << 32U) | id.index);
    }
};
