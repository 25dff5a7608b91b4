/*
 * Drives a scrolling list through a whole engine and checks which rows are drawn and which take a
 * press. The fixture builds the list and a hidden cover anew for each test. Helpers post input and
 * run one frame, so its effect is in place when the test next looks. What is visible is read back
 * from the texts in the draw list, not from the list's own numbers.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/draw_list.h"
#include "client/engine/engine.h"
#include "client/engine/image.h"
#include "client/engine/scroll_view.h"
#include "client/engine/text.h"

namespace wickspin::engine {
namespace {

constexpr double kFrame = 1.0 / 60;

// Six pressable rows 100 high, 110 apart, in a view 430 high that holds four of them.
struct ScrollFixture : ::testing::Test {
    Engine engine;
    ScrollView* list = nullptr;
    GameObject* cover = nullptr;
    std::vector<std::string> pressed;
    void SetUp() override {
        auto& view = engine.CreateObject("list");
        view.transform() = Transform{{100, 100}, {600, 430}, 0};
        list = &view.AddComponent<ScrollView>(110);
        for (int i = 0; i < 6; ++i) {
            const std::string name = "row" + std::to_string(i);
            auto& row = engine.CreateObject(name, &view);
            row.transform() = Transform{{0, 110.0F * static_cast<float>(i)}, {600, 100}, 0};
            row.AddComponent<Image>();
            // The name is captured by value because the loop's string is gone by the time a click
            // calls the listener.
            row.AddComponent<Button>().AddListener([this, name] { pressed.push_back(name); });
            // The label keeps a size of 0, so it takes its row's rectangle, and its text stands
            // for the row in Shown().
            engine.CreateObject("label", &row).AddComponent<Text>(name);
        }
        cover = &engine.CreateObject("cover");
        cover->transform() = Transform{{0, 0}, {1280, 720}, 0};
        cover->AddComponent<Image>(Color{0, 0, 0, 128});
        cover->SetActive(false);
    }
    // Returns the texts in draw order, which is why the tests can compare whole sequences of rows.
    std::vector<std::string> Shown() {
        std::vector<DrawItem> items;
        BuildDrawList(engine, items);
        std::vector<std::string> texts;
        for (const auto& item : items) {
            if (item.kind == DrawItem::Kind::Text) texts.push_back(*item.text);
        }
        return texts;
    }
    // The pointer is at (300, 300), inside the view, which spans 100 to 700 across and 100 to 530
    // down.
    void Wheel(int rows) {
        InputEvent event{InputEvent::Kind::Scroll, {300, 300}, Key::None, {}};
        event.rows = rows;
        engine.PostInput(std::move(event));
        engine.Tick(kFrame);
    }
    void Click(float x, float y) {
        engine.PostInput({InputEvent::Kind::PointerDown, {x, y}, Key::None, {}});
        engine.PostInput({InputEvent::Kind::PointerUp, {x, y}, Key::None, {}});
        engine.Tick(kFrame);
    }
};

TEST_F(ScrollFixture, the_view_shows_the_rows_it_holds_and_the_wheel_moves_them_no_further_than_the_ends) {
    using Rows = std::vector<std::string>;
    EXPECT_EQ(Shown(), (Rows{"row0", "row1", "row2", "row3"}));
    Wheel(1);
    EXPECT_EQ(Shown(), (Rows{"row1", "row2", "row3", "row4"}));
    // Six rows less the four that fit leave 2 as the furthest first row, so 1 + 5 stops there.
    Wheel(5);
    EXPECT_EQ(Shown(), (Rows{"row2", "row3", "row4", "row5"})) << "the last row ends the list";
    Wheel(-9);
    EXPECT_EQ(Shown(), (Rows{"row0", "row1", "row2", "row3"})) << "the first row starts it";
}

TEST_F(ScrollFixture, a_press_goes_to_the_row_drawn_there_and_never_to_one_scrolled_out) {
    Wheel(2);
    Click(300, 150); // the top of the view, where row0 was
    // 380 below the view's top plus the offset of 2 x 110 is 600, within row5's 550 to 650.
    Click(300, 480); // the bottom of the view: row5 now
    EXPECT_EQ(pressed, (std::vector<std::string>{"row2", "row5"}));
    Wheel(-2);
    Click(300, 590); // below the view, where row4 lies but is not drawn: nothing takes it
    EXPECT_EQ(pressed.size(), 2U);
}

TEST_F(ScrollFixture, a_dialog_over_the_list_takes_the_wheel) {
    cover->SetActive(true);
    Wheel(1);
    cover->SetActive(false);
    EXPECT_EQ(Shown().front(), "row0");
}

TEST_F(ScrollFixture, a_list_that_loses_rows_shows_its_last_rows_and_one_that_fits_does_not_move) {
    Wheel(2);
    for (int i = 4; i < 6; ++i) engine.Find("row" + std::to_string(i))->SetActive(false);
    EXPECT_EQ(Shown().front(), "row0") << "four rows fit: none is scrolled away";
    Wheel(1);
    EXPECT_EQ(Shown().front(), "row0");
}

} // namespace
} // namespace wickspin::engine
