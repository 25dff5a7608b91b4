// The tournament screens drawn in a real SDL window (offscreen video driver), each checked for what a
// player must see: the browser's entries with their fee and status, the league's names, clocks and
// own button, and the two stage panels with their names and start button. With
// WICKSPIN_TOURNAMENT_SCREENSHOTS set to a folder the pictures are kept there.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "client/engine/draw_list.h"
#include "client/frontend/sdl/png_file.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"
#include "client/game/platform/palette.h"
#include "client/game/tournament/stage_panels.h"
#include "client/game/tournament/tournament_sheduled.h"
#include "testsupport/client/screenshot_check.h"
#include "testsupport/client/tournament_fixture.h"

namespace wickspin::app::testing {
namespace {

// One picture of a device's screen, taken on this thread (SDL's own) while the device's thread waits.
class Camera {
public:
    // A constructor cannot use ASSERT, so a failed opening is kept as a null window and its error
    // text, and the fixture's SetUp checks ready() before a picture is taken. The driver is chosen
    // before Open because SDL reads that variable when its video part starts.
    Camera() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto opened = frontend::SdlWindow::Open(frontend::WindowSettings{"Wickspin", 1280, 720, {1280, 720}, false, true});
        window_ = std::move(opened.window);
        error_ = opened.error;
    }
    [[nodiscard]] bool ready() const { return window_ != nullptr; }
    [[nodiscard]] const std::string& error() const { return error_; }

    // Leaves the picture in image_ instead of returning it, because ASSERT_TRUE needs a function
    // that returns void. TextAt and ColourAt read that picture, so Take must come first, and each
    // call replaces the picture before it.
    void Take(TournamentDevice& device, const char* file) {
        frontend::SdlRenderer renderer(*window_, device.engine().log());
        ASSERT_TRUE(renderer.has_font());
        renderer.Render(device.engine());
        image_ = renderer.CaptureFrame();
        if (const char* folder = std::getenv("WICKSPIN_TOURNAMENT_SCREENSHOTS")) {
            frontend::SavePng(image_, (std::filesystem::path(folder) / file).string());
        }
    }
    // Where an object is drawn in the picture.
    frontend::PixelRect AreaOf(TournamentDevice& device, engine::GameObject* object) {
        EXPECT_NE(object, nullptr);
        // The placement is read from the scene as it is now, while the pixels come from the last
        // Take. If the device moves on in between, the area may no longer match the picture.
        const auto placed = engine::PlacementOf(*object, device.engine().canvas_size());
        return frontend::CanvasBox(window_->letterbox(), placed.center, placed.size);
    }
    bool TextAt(TournamentDevice& device, engine::GameObject* object) {
        return frontend::LooksLikeText(image_, AreaOf(device, object));
    }
    // Gives a share of the area from 0 to 1. The tests ask for more than 0.4 where a red button is
    // expected, which leaves room for its label, and for less than 0.05 where there should be
    // none.
    double ColourAt(TournamentDevice& device, engine::GameObject* object, engine::Color colour) {
        return frontend::FractionNear(image_, AreaOf(device, object), colour, 24);
    }

private:
    std::unique_ptr<frontend::SdlWindow> window_;
    std::string error_;
    frontend::RgbaImage image_;
};

// Builds one entry of the tournament list as JSON, with each value sent as a string, even the id
// and the fee. Nothing is escaped, so the arguments must not contain quotes or backslashes. In
// these tests status "1" is a tournament that can be joined and "2" a full one.
std::string Listing(const std::string& id, const std::string& name, const std::string& fee, const std::string& date,
                    const std::string& status) {
    return R"({"tbl_tournament_id":")" + id + R"(","tournament_name":")" + name + R"(","entry_fees":")" + fee +
           R"(","start_date":")" + date + R"(","tournament_status":")" + status + R"("})";
}

// Numbers the players upwards from first_id and, when match_key is given, puts each two neighbours
// in one match. Four names from 102 get the ids 102 to 105 and the matches "70", "70", "71", "71",
// because i / 2 drops the remainder.
std::string Players(const std::vector<std::string>& names, int first_id, const char* id_key, const char* match_key = nullptr) {
    std::vector<std::string> elements;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The object is left open here so that the match fields can be added; the closing brace
        // comes with push_back.
        std::string element =
            R"({"name":")" + names[i] + R"(",")" + id_key + R"(":")" + std::to_string(first_id + static_cast<int>(i)) + "\"";
        if (match_key)
            element += R"(,"id":"e)" + std::to_string(i) + R"(",")" + match_key + R"(":"7)" + std::to_string(i / 2) + "\"";
        elements.push_back(element + "}");
    }
    return DataAnswer(elements);
}

struct TournamentScreenshots : ::testing::Test {
    Camera camera;
    ScriptedBackend scripted;
    void SetUp() override {
        ASSERT_TRUE(camera.ready()) << camera.error();
        scripted.Answer("tournament_list_api.php", 200,
                        DataAnswer({Listing("1", "Asia Cup", "100", "2024-04-01", "1"),
                                    Listing("2", "Champion League", "200", "2024-05-01", "2")}));
        scripted.Answer("joined_tournament_list_api.php", 200,
                        DataAnswer({R"({"tbl_tournament_id":"1","tournament_name":"Asia Cup","entry_fees":"100","edition":1})"}));
        // The device plays as Dev with id 103, so the first ids are picked to give Dev that number
        // in each list: 100 + 3 here, 102 + 1 in the semifinal and 103 + 0 in the final.
        scripted.Answer("joined_tournament_user_list_api.php", 200,
                        Players({"Asha", "Ben", "Cara", "Dev", "Eli", "Fay", "Gus", "Hana"}, 100, "user_id"));
        scripted.Answer("semi_final_player_list_api.php", 200,
                        Players({"Asha", "Dev", "Eli", "Hana"}, 102, "player_id", "tbl_semii_final_match_id"));
        scripted.Answer("final_player_list_api.php", 200, Players({"Dev", "Eli"}, 103, "player_id", "tbl_final_match_id"));
    }
};

TEST_F(TournamentScreenshots, the_browser_shows_each_tournament_with_its_fee_and_status) {
    TournamentDevice device(scripted.base_url(), "Dev", "103");
    device.Press("GameModeScreen/TournamentButton");
    device.Settle();
    device.Advance(3.05);
    camera.Take(device, "tournament-browser.png");
    // The entries are found by tournament name, so these names must match the ones given to
    // Listing in SetUp.
    for (const char* name : {"Asia Cup", "Champion League"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(camera.TextAt(device, device.Object(std::string(name) + "/Name")));
        EXPECT_TRUE(camera.TextAt(device, device.Object(std::string(name) + "/Fee")));
        EXPECT_TRUE(camera.TextAt(device, device.Object(std::string(name) + "/StatusHolder/Status")));
    }
    EXPECT_GT(camera.ColourAt(device, device.Object("Asia Cup/JoinMark"), game::palette::kRed), 0.4)
        << "an open tournament can be joined";
    EXPECT_LT(camera.ColourAt(device, device.Object("Champion League/JoinMark"), game::palette::kRed), 0.05)
        << "a full one cannot";
    for (int tab = 0; tab < 3; ++tab)
        EXPECT_TRUE(camera.TextAt(device, device.Object("TournamentScreen/Tab" + std::to_string(tab))));
}

TEST_F(TournamentScreenshots, the_league_shows_the_eight_names_the_clocks_and_the_players_own_button) {
    TournamentDevice device(scripted.base_url(), "Dev", "103");
    // The clock belongs to the device, so it is set through Run, and before the league is opened.
    // From 21:15:30 to midnight is 02:44:30, the time the labels must show below. The clock does
    // not follow Advance, or the seconds would have moved on by then.
    device.Run([&] { device.clock().now = {2024, 3, 1, 21, 15, 30, 0}; });
    device.Press("GameModeScreen/TournamentButton");
    device.Settle();
    device.Advance(3.05);
    device.Press("TournamentScreen/Tab1");
    device.Settle();
    device.Press("TournamentScreen/MyContests/Entries/Asia Cup");
    device.Settle();
    device.Advance(0.05);
    camera.Take(device, "tournament-league.png");
    // Two places share a card: 0 and 1 are in LeagueMatch1, 2 and 3 in LeagueMatch2, up to 6 and 7
    // in LeagueMatch4. Dev is fourth in the list, at place 3, which makes LeagueMatch2 the
    // player's own match in the checks that follow.
    for (int place = 0; place < 8; ++place) {
        EXPECT_TRUE(camera.TextAt(device, device.Object("ScheduleScreen/LeagueMatch" + std::to_string(place / 2 + 1) + "/Place" +
                                                        std::to_string(place))))
            << place;
    }
    // The player's own match can be played now: its card says no "Start in" beside its Play.
    for (int match = 1; match <= 4; ++match) {
        EXPECT_EQ(camera.TextAt(device, device.Object("ScheduleScreen/LeagueMatch" + std::to_string(match) + "/Clock")),
                  match != 2)
            << match;
    }
    EXPECT_EQ(device.Label("ScheduleScreen/LeagueMatch1/Clock"), "Start in 02:44:30");
    // This reads the label's text from the scene, not from the picture: the text is still updated
    // although the loop above found none drawn on this card.
    EXPECT_EQ(device.Label("ScheduleScreen/LeagueMatch2/Clock"), "Start in 02:44:30") << "the label is kept up to date";
    auto* own = device.Object("ScheduleScreen/LeagueMatch2/PlayLeague2");
    EXPECT_GT(camera.ColourAt(device, own, game::palette::kRed), 0.4) << "the player's own league button";
    EXPECT_LT(camera.ColourAt(device, device.Object("ScheduleScreen/LeagueMatch1/PlayLeague1"), game::palette::kRed), 0.05);
    EXPECT_TRUE(camera.TextAt(device, device.Object("ScheduleScreen/TournamentNameDialog/Name")));
}

TEST_F(TournamentScreenshots, the_history_scrolls_to_its_last_entry) {
    std::vector<std::string> finished;
    for (int edition = 1; edition <= 6; ++edition) {
        finished.push_back(R"({"tournament_id":"1","tournament_name":"Asia Cup","edition":")" + std::to_string(edition) +
                           R"(","reached":"final","champion":"Eli"})");
    }
    // The answer is scripted before the device exists, so it is ready when the history tab asks
    // for it.
    scripted.Answer("tournament_history_api.php", 200, DataAnswer(finished));
    TournamentDevice device(scripted.base_url(), "Dev", "103");
    device.Press("GameModeScreen/TournamentButton");
    device.Settle();
    device.Advance(3.05);
    device.Press("TournamentScreen/Tab2");
    device.Settle();
    device.Advance(0.05);
    const auto rows = device.Entries("TournamentScreen/History/Entries");
    // Stops the test here on a wrong count, because rows[5] is used below.
    ASSERT_EQ(rows.size(), 6U);
    auto* list = device.Object("TournamentScreen/History/Entries");
    // Canvas y grows downwards, so the lower edge is the centre plus half the height, and a larger
    // value is further down the screen. The placement is read on the device's thread through Run.
    const auto bottom = [&](engine::GameObject* object) {
        const auto placed = device.Run([&] { return engine::PlacementOf(*object, device.engine().canvas_size()); });
        return placed.center.y + placed.size.y / 2;
    };
    EXPECT_GT(bottom(rows[5]), bottom(list)) << "the sixth entry starts below the list";
    for (int press = 0; press < 2; ++press) {
        device.Press("TournamentScreen/History/ScrollDown");
        device.Advance(0.05);
    }
    camera.Take(device, "tournament-history.png");
    // Half a canvas unit is allowed for rounding in the scroll position.
    EXPECT_LE(bottom(rows[5]), bottom(list) + 0.5F);
    EXPECT_TRUE(camera.TextAt(device, device.Object("Name", rows[5])));
    EXPECT_EQ(device.Label("Name", rows[5]), "Asia Cup, edition 6");
    device.Press("TournamentScreen/History/ScrollDown");
    device.Advance(0.05);
    EXPECT_LE(bottom(rows[5]), bottom(list) + 0.5F) << "the list stops at its last entry";
}

TEST_F(TournamentScreenshots, the_stage_panels_show_the_names_and_the_players_start_button) {
    struct Case {
        const char* file;
        bool final_match;
        const char* card;
        const char* start;
    };
    // The semifinal list pairs Asha with Dev, so Dev's card is the first one, and the final list
    // pairs Dev with Eli. Both cases run the same steps on a new device, so no scene carries over
    // from one to the other.
    for (const auto& c : {Case{"tournament-semifinal.png", false, "Semifinal 1", "Semifinal 1/Start0"},
                          Case{"tournament-final.png", true, "The final", "The final/Start0"}}) {
        SCOPED_TRACE(c.file);
        TournamentDevice device(scripted.base_url(), "Dev", "103");
        device.EnterMatchScene();
        device.Run([] {
            // These flags are static, not part of a scene. They are set on the device's thread and
            // before the panel is opened, so the panel finds the league already played.
            game::TournamentSheduled::_isleaguematchStart = true;
            game::TournamentSheduled::_isleaguematchOver = true;
        });
        auto* panel = device.Run([&] { return c.final_match ? game::OpenFinalPanel() : game::OpenSemifinalPanel(); });
        ASSERT_NE(panel, nullptr);
        device.Settle();
        device.Advance(0.05);
        camera.Take(device, c.file);
        for (int side = 0; side < 2; ++side) {
            EXPECT_TRUE(camera.TextAt(device, device.Object(std::string(c.card) + "/Player" + std::to_string(side), panel)))
                << side;
        }
        // Searched for inside the opened panel, so an object of the same name elsewhere in the
        // scene is not picked up.
        auto* start = device.Object(c.start, panel);
        EXPECT_GT(camera.ColourAt(device, start, game::palette::kRed), 0.4);
        EXPECT_TRUE(camera.TextAt(device, start));
    }
}

} // namespace
} // namespace wickspin::app::testing
