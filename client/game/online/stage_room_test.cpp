// The names of tournament match rooms.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/game/online/stage_room.h"

namespace wickspin::game {
namespace {

// Five places fill two league matches and half of the third: indexes 0 and 1, 2 and 3, then 4 with
// nobody at index 5.
const std::vector<LeaguePlace> kPlaces{{"Ann", "17"}, {"Ben", "42"}, {"Cid", "5"}, {"Dee", "6"}, {"Eve", "7"}};

// Runs each case as one caller of LeagueRoomName against the same places. The expected names show
// that the order of ids follows the places, whichever side asks, and that a missing second place
// leaves the trailing dash.
TEST(StageRoom, a_league_room_is_named_by_its_match_the_tournament_and_both_places) {
    struct Case {
        const char* match;
        const char* user;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases{
        {"FirstLeagueMatch", "17", "FirstLeagueMatch.1.17-42"},
        {"FirstLeagueMatch", "42", "FirstLeagueMatch.1.17-42"}, // both sides work out the same name
        {"SecondLeaguematch", "6", "SecondLeaguematch.1.5-6"},
        {"ThirdLeaguematch", "7", "ThirdLeaguematch.1.7-"}, // the place beside is empty: the computer's
        {"SecondLeaguematch", "17", std::nullopt},          // a match of two other players
        {"FourthLeaguematch", "17", std::nullopt},
        {"FirstSemifinal", "17", std::nullopt}, // no league match
        {"FirstLeagueMatch", "", std::nullopt}, // nobody signed in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.match) + " for " + c.user);
        EXPECT_EQ(LeagueRoomName(c.match, "1", c.user, kPlaces), c.name);
    }
    // The places and the user are the same here, so only the tournament id can make the two names
    // differ.
    EXPECT_NE(LeagueRoomName("FirstLeagueMatch", "2", "17", kPlaces), LeagueRoomName("FirstLeagueMatch", "1", "17", kPlaces))
        << "another tournament, another room";
}

TEST(StageRoom, a_semifinal_or_final_room_is_named_by_its_match_id) {
    EXPECT_EQ(StageRoomName("FirstSemifinal", "1", "31"), "FirstSemifinal.1.31");
    EXPECT_EQ(StageRoomName("thefinalMatch", "2", "40"), "thefinalMatch.2.40");
    // Either empty part alone is enough to get no name.
    EXPECT_EQ(StageRoomName("FirstSemifinal", "1", ""), std::nullopt);
    EXPECT_EQ(StageRoomName("", "1", "31"), std::nullopt);
}

TEST(StageRoom, a_name_past_the_room_services_limit_carries_a_digest_and_keeps_its_match_name) {
    // With 80 digits the plain name would take 15 + 1 + 1 + 1 + 80 = 98 bytes, well past 64, so
    // the digest branch runs.
    const std::string long_id(80, '9');
    const auto name = StageRoomName("SecondSemifinal", "1", long_id);
    ASSERT_TRUE(name.has_value());
    EXPECT_LE(name->size(), kRoomNameLimit);
    EXPECT_EQ(MatchNameOfRoom(*name), "SecondSemifinal");
    EXPECT_EQ(name, StageRoomName("SecondSemifinal", "1", long_id)) << "the same on every device";
    // The ids differ only in an added last character, which a name merely cut at the limit would
    // lose.
    EXPECT_NE(name, StageRoomName("SecondSemifinal", "1", long_id + "8"));
}

TEST(StageRoom, the_backend_knows_a_match_by_the_room_names_first_part) {
    EXPECT_EQ(MatchNameOfRoom("FirstLeagueMatch.1.17-42"), "FirstLeagueMatch");
    // Without a dot the search finds no end, and the whole name comes back.
    EXPECT_EQ(MatchNameOfRoom("RoomforRandomOption507"), "RoomforRandomOption507");
    EXPECT_EQ(MatchNameOfRoom(""), "");
}

} // namespace
} // namespace wickspin::game
