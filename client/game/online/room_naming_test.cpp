// The rooms matchmaking looks for and makes, by mode and stage, without a room service.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/game/online/room_naming.h"

namespace wickspin::game {
namespace {

// The numbers 0 and 9999 are the two ends of the draw, since it stays below 10000. GameMode::None
// counts as listed because only the tournament mode is excluded.
TEST(RoomNaming, a_random_room_is_named_by_its_number_and_listed) {
    EXPECT_EQ(RandomRoomName(0), "RoomforRandomOption0");
    EXPECT_EQ(RandomRoomName(507), "RoomforRandomOption507");
    EXPECT_EQ(RandomRoomName(kRandomRoomNumbers - 1), "RoomforRandomOption9999");
    EXPECT_TRUE(ListedInMatchmaking(GameMode::None));
    EXPECT_TRUE(ListedInMatchmaking(GameMode::RandomMode));
    EXPECT_FALSE(ListedInMatchmaking(GameMode::TournamentMode)) << "a tournament room is found by its name only";
}

TEST(RoomNaming, a_stage_room_is_named_after_its_match) {
    // The places pair up in list order: 17 and 42 play the first league match, 5 and 6 the second.
    const std::vector<LeaguePlace> places{{"Ann", "17"}, {"Ben", "42"}, {"Cid", "5"}, {"Dee", "6"}};
    struct Case {
        const char* name;
        TournamentStage stage;
        StageRoomKeys keys;
        std::optional<std::string> room;
        std::optional<std::string_view> created_line;
    };
    // A league room carries both ids in the order of the places, not the asker's first: user 6
    // gets "5-6", so both players arrive at one name. User 6 has no place in the first match and
    // gets no room. The created line depends on the stage alone, which is why it is expected even
    // in rows without a room.
    const std::vector<Case> cases{
        {"league, by both places",
         TournamentStage::League,
         {"SecondLeaguematch", "3", "6", "", places},
         "SecondLeaguematch.3.5-6",
         "On Room Created in LeagueMatch"},
        {"league: a row id does not name it",
         TournamentStage::League,
         {"FirstLeagueMatch", "3", "42", "99", places},
         "FirstLeagueMatch.3.17-42",
         "On Room Created in LeagueMatch"},
        {"league, no place of the player",
         TournamentStage::League,
         {"FirstLeagueMatch", "3", "6", "", places},
         std::nullopt,
         "On Room Created in LeagueMatch"},
        {"semifinal, by its row id",
         TournamentStage::Semifinal,
         {"FirstSemifinal", "3", "17", "31", places},
         "FirstSemifinal.3.31",
         "On Room Created in Semifinal"},
        {"semifinal not known yet",
         TournamentStage::Semifinal,
         {"FirstSemifinal", "3", "17", "", places},
         std::nullopt,
         "On Room Created in Semifinal"},
        {"final, by its row id",
         TournamentStage::Final,
         {"thefinalMatch", "3", "17", "40", {}},
         "thefinalMatch.3.40",
         "On Room Created in FinalMatch"},
        {"no stage", TournamentStage::None, {"FirstLeagueMatch", "3", "17", "40", places}, std::nullopt, std::nullopt},
    };
    // The trace puts the row's name into a failure message, and EXPECT lets the remaining rows run
    // after one fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoomNameOfStage(c.stage, c.keys), c.room);
        EXPECT_EQ(RoomCreatedLine(c.stage), c.created_line);
    }
}

// Checks the limits on both sides. The counts include the attempt that just failed, so a count
// equal to kRoomCreationAttempts means that none is left.
TEST(RoomNaming, a_failed_creation_is_tried_again_a_few_times_then_given_up) {
    using enum AfterCreateFailure;
    struct Case {
        const char* name;
        GameMode mode;
        bool name_taken;
        int creations;
        int stage_joins;
        AfterCreateFailure next;
    };
    // A random room looks only at the creations: 2 is below 3 and goes on, 3 stops. A stage room
    // looks only at the joins: 2 joins still allow another even after several creations, 3 do not.
    // The last row gives up with joins left, because the name was not taken and there is no room
    // to join.
    const std::vector<Case> cases{
        {"random, first creation", GameMode::RandomMode, true, 1, 0, CreateUnderNewName},
        {"random, whatever the cause", GameMode::RandomMode, false, 2, 0, CreateUnderNewName},
        {"random, third creation", GameMode::RandomMode, true, kRoomCreationAttempts, 0, GiveUp},
        {"no mode chosen is matched as random", GameMode::None, false, 1, 0, CreateUnderNewName},
        {"stage room made by the opponent meanwhile", GameMode::TournamentMode, true, 1, 1, JoinTakenRoom},
        {"stage room taken again", GameMode::TournamentMode, true, 2, kRoomCreationAttempts - 1, JoinTakenRoom},
        {"stage room, joins used up", GameMode::TournamentMode, true, 3, kRoomCreationAttempts, GiveUp},
        {"stage room, another failure", GameMode::TournamentMode, false, 1, 1, GiveUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextAfterCreateFailure(c.mode, c.name_taken, c.creations, c.stage_joins), c.next);
    }
}

} // namespace
} // namespace wickspin::game
