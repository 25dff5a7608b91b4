/*
 * Builds small object trees or a bare Placement and compares PlacementOf, BuildDrawList and
 * Contains with positions and items worked out by hand.
 */
#include <gtest/gtest.h>

#include "client/engine/draw_list.h"
#include "client/engine/engine.h"
#include "client/engine/image.h"

namespace wickspin::engine {
namespace {

TEST(Placement, children_turn_with_their_parent_counter_clockwise) {
    Engine engine;
    auto& wheel = engine.CreateObject("wheel");
    wheel.transform() = Transform{{540, 260}, {200, 200}, 0};
    auto& label = engine.CreateObject("label", &wheel);
    // A label above the wheel's centre, at twelve o'clock.
    label.transform() = Transform{{90, 0}, {20, 20}, 0};
    struct Case {
        float rotation;
        Vec2 expected;
    };
    // Centre (640, 360); the label sits 90 above it.
    for (const Case c : {Case{0, {640, 270}}, Case{90, {550, 360}}, Case{-90, {730, 360}}, Case{180, {640, 450}}}) {
        // Only the wheel turns, and the label has to follow. With y growing downwards, 90 degrees
        // counter-clockwise takes the label from above the centre to its left, at x = 640 - 90 =
        // 550.
        wheel.transform().rotation_z = c.rotation;
        const auto placed = PlacementOf(label, engine.canvas_size());
        EXPECT_NEAR(placed.center.x, c.expected.x, 1e-3) << c.rotation;
        EXPECT_NEAR(placed.center.y, c.expected.y, 1e-3) << c.rotation;
        EXPECT_FLOAT_EQ(placed.rotation, c.rotation);
    }
}

TEST(DrawList, only_active_objects_are_drawn_parents_first) {
    Engine engine;
    auto& panel = engine.CreateObject("panel");
    panel.AddComponent<Image>();
    auto& hidden = engine.CreateObject("hidden", &panel);
    hidden.AddComponent<Text>("secret");
    hidden.SetActive(false);
    engine.CreateObject("label", &panel).AddComponent<Text>("shown");
    std::vector<DrawItem> items;
    BuildDrawList(engine, items);
    // The panel's rectangle and the shown label make two items; the inactive child adds none.
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].kind, DrawItem::Kind::Rect);
    EXPECT_EQ(*items[1].text, "shown");
}

TEST(Placement, contains_follows_the_rotation) {
    // Turned by 90, the 100 by 10 bar stands upright and spans x 95 to 105 and y 50 to 150.
    const Placement bar{{100, 100}, {100, 10}, 90};
    EXPECT_TRUE(Contains(bar, {100, 140}));
    EXPECT_FALSE(Contains(bar, {140, 100}));
}

} // namespace
} // namespace wickspin::engine
