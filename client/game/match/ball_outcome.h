#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace wickspin::game {

// The wheel, stated once: what is scored, what the spin turns to and what is drawn all come from
// this table. Sector i's middle lies kSectorAngles[i] degrees counter-clockwise from twelve o'clock
// on the unturned wheel; the spin to sector i turns the wheel clockwise until that middle is under
// the pointer at the top.
inline constexpr std::array<float, 12> kSectorAngles{30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360};
inline constexpr std::size_t kSectorCount = kSectorAngles.size();
// The art the match scene's wheel shows.
inline constexpr std::string_view kWheelArt = "wheel12";

// Whole degrees the wheel rests at after a spin to a sector at `sector_angle`: whole turns aside,
// the negative of the angle, truncated towards zero as the scoring reads it.
constexpr int RestingAngle(float sector_angle) { return -(static_cast<int>(sector_angle) % 360); }

// What one sector of the wheel scores.
struct BallOutcome {
    std::string_view popup; // outcome popup text
    int runs;
    bool wicket;
    bool legal;              // counts towards the six balls of the innings
    std::string_view marker; // label of the ball marker
};

// By sector, as kSectorAngles.
inline constexpr std::array<BallOutcome, kSectorCount> kBallOutcomes{{
    {"Leg-Bye", 1, false, true, "Bye"},
    {"6-Runs", 6, false, true, "6"},
    {"2-Runs", 2, false, true, "2"},
    {"1-Runs", 1, false, true, "1"},
    {"Wide-Ball", 1, false, false, "WD"},
    {"No-ball", 1, false, false, "NB"},
    {"6-Runs", 6, false, true, "6"},
    {"4-Runs", 4, false, true, "4"},
    {"3-Runs", 3, false, true, "3"},
    {"1-Runs", 1, false, true, "1"},
    {"0-Run", 0, false, true, "."},
    {"Catch Out", 0, true, true, "W"},
}};

// The sector the wheel rests on at a resting angle (already truncated to whole degrees), if any.
constexpr std::optional<std::size_t> SectorAtAngle(int angle) {
    for (std::size_t sector = 0; sector < kSectorCount; ++sector) {
        if (RestingAngle(kSectorAngles[sector]) == angle) return sector;
    }
    return std::nullopt;
}

// The ball for a resting angle (already truncated to whole degrees), if any sector rests there.
constexpr const BallOutcome* OutcomeAtAngle(int angle) {
    const auto sector = SectorAtAngle(angle);
    return sector ? &kBallOutcomes[*sector] : nullptr;
}

} // namespace wickspin::game
