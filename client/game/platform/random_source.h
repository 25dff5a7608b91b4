#pragma once

#include <cstdint>
#include <optional>
#include <random>

namespace wickspin::game {

// Random integers for the game.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Uniform in [min, max_exclusive).
    virtual int Range(int min, int max_exclusive) = 0;
};

// Seeded for a repeatable run, from the system otherwise.
class SystemRandom final : public RandomSource {
public:
    explicit SystemRandom(std::optional<std::uint64_t> seed = std::nullopt) : engine_(seed ? *seed : std::random_device{}()) {}
    int Range(int min, int max_exclusive) override { return std::uniform_int_distribution<int>(min, max_exclusive - 1)(engine_); }

private:
    std::mt19937_64 engine_;
};

} // namespace wickspin::game
