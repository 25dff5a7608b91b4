#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace wickspin::game {

// What one sector of the wheel scores.
struct BallOutcome {
    int resting_angle;        // whole degrees the wheel rests at
    std::string_view popup;   // outcome popup text
    int runs;
    bool wicket;
    bool legal;               // counts towards the six balls of the innings
    std::string_view marker;  // label of the ball marker
};

inline constexpr std::array<float, 12> kSectorAngles{30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360};

inline constexpr std::array<BallOutcome, 12> kBallOutcomes{{
    {-30, "Leg-Bye", 1, false, true, "Bye"},
    {-60, "6-Runs", 6, false, true, "6"},
    {-90, "2-Runs", 2, false, true, "2"},
    {-120, "1-Runs", 1, false, true, "1"},
    {-150, "Wide-Ball", 1, false, false, "WD"},
    {-180, "No-ball", 1, false, false, "NB"},
    {-210, "6-Runs", 6, false, true, "6"},
    {-240, "4-Runs", 4, false, true, "4"},
    {-270, "3-Runs", 3, false, true, "3"},
    {-300, "1-Runs", 1, false, true, "1"},
    {-330, "0-Run", 0, false, true, "."},
    {0, "Catch Out", 0, true, true, "W"},
}};

// The ball for a resting angle (already truncated to whole degrees), if any sector rests there.
constexpr const BallOutcome* OutcomeAtAngle(int angle) {
    for (const auto& outcome : kBallOutcomes) {
        if (outcome.resting_angle == angle) return &outcome;
    }
    return nullptr;
}

} // namespace wickspin::game
