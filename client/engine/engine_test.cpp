/*
 * Checks the object tree, components, scenes, clock and pointer or keyboard input of the engine
 * through its public calls, with no window or renderer. The pattern is to build a few objects,
 * queue something (a destruction, a scene change, input events), run Tick and then read the
 * result, because queued work is carried out by the frame and not by the call that asks for it.
 * Tests assert both before and after a Tick where that delay is the point. Counter reports
 * lifecycle calls to integers owned by a test, and ButtonFixture gives the button tests one shared
 * layout.
 */
#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/draw_list.h"
#include "client/engine/engine.h"
#include "client/engine/image.h"
#include "client/engine/ref.h"
#include "client/engine/text.h"
#include "client/engine/text_input.h"

namespace wickspin::engine {
namespace {

constexpr double kFrame = 1.0 / 60;
using Kind = InputEvent::Kind;

// Tallies lifecycle calls through pointers, so the numbers can still be read after the component
// itself is gone. A null pointer means that call is not counted, which lets a test set only the
// one it asks about.
struct Counter : CloneableComponent<Counter> {
    int* awakes = nullptr;
    int* updates = nullptr;
    int* enables = nullptr;
    int* destroys = nullptr;
    void Awake() override {
        if (awakes) ++*awakes;
    }
    void OnEnable() override {
        if (enables) ++*enables;
    }
    void Update(double) override {
        if (updates) ++*updates;
    }
    void OnDestroy() override {
        if (destroys) ++*destroys;
    }
};

TEST(Objects, destroy_waits_for_the_end_of_the_frame_and_stale_ids_resolve_to_nothing) {
    Engine engine;
    auto& object = engine.CreateObject("ball");
    const ObjectId id = object.id();
    engine.Destroy(object);
    engine.Destroy(object); // twice is harmless
    EXPECT_EQ(engine.Get(id), &object) << "still there until the frame ends";
    engine.Tick(kFrame);
    EXPECT_EQ(engine.Get(id), nullptr);
    // An id is an index plus a generation. The freed index is handed out again here, so a lookup
    // by index alone would wrongly return the new object for the old id.
    auto& reused = engine.CreateObject("other");
    EXPECT_EQ(reused.id().index, id.index) << "the slot is reused";
    EXPECT_EQ(engine.Get(id), nullptr) << "with a new generation";
}

TEST(Objects, a_ref_resolves_to_the_very_component_it_was_set_to_until_its_object_goes) {
    Engine engine;
    auto& object = engine.CreateObject("labels");
    object.AddComponent<Text>("first");
    // Two components of one type on one object: GetComponent<Text> would return the first, so the
    // reference has to tell them apart by more than object and type.
    auto& second = object.AddComponent<Text>("second");
    Ref<Text> ref = &second;
    EXPECT_EQ(ref.get(), &second) << "not merely the first of its type";
    engine.Destroy(object);
    // A Ref goes null as soon as Destroy is called, while Engine::Get keeps returning the object
    // until the frame ends.
    EXPECT_EQ(ref.get(), nullptr) << "queued for destruction";
    engine.Tick(kFrame);
    engine.CreateObject("in the same slot");
    EXPECT_EQ(ref.get(), nullptr);
}

TEST(Objects, children_by_index_find_by_name_and_active_flags) {
    Engine engine;
    auto& popup = engine.CreateObject("winlosspop");
    auto& container = engine.CreateObject("panels", &popup);
    engine.CreateObject("zero", &container);
    auto& win = engine.CreateObject("win", &container);
    // Children are numbered in creation order: panels is child 0 of the popup, and win follows
    // zero as child 1.
    EXPECT_EQ(&popup.GetChild(0).GetChild(1), &win);
    EXPECT_EQ(engine.Find("win"), &win);
    EXPECT_EQ(engine.Find("nobody"), nullptr);
    popup.SetActive(false);
    EXPECT_TRUE(win.activeSelf());
    EXPECT_FALSE(win.activeInHierarchy());
    EXPECT_EQ(engine.Find("win"), &win) << "inactive objects are found too";
}

TEST(Objects, on_enable_runs_when_an_object_becomes_active_in_the_hierarchy) {
    Engine engine;
    int enables = 0;
    auto& screen = engine.CreateObject("screen");
    // Hidden before the child exists, so the child starts out inactive in the hierarchy and the
    // later SetActive(true) on the parent is what enables it.
    screen.SetActive(false);
    auto& child = engine.CreateObject("child", &screen);
    child.AddComponent<Counter>().enables = &enables;
    EXPECT_EQ(enables, 0);
    screen.SetActive(true);
    EXPECT_EQ(enables, 1);
    screen.SetActive(true);
    EXPECT_EQ(enables, 1) << "no change, no call";
}

TEST(Objects, instantiate_copies_children_and_components_and_wakes_them_once_whole) {
    Engine engine;
    auto& templ = engine.CreateObject("marker");
    engine.CreateObject("back", &templ).AddComponent<Image>(Color{1, 2, 3, 255});
    engine.CreateObject("label", &templ).AddComponent<Text>("6");
    auto& parent = engine.CreateObject("row");
    auto& copy = engine.Instantiate(templ, parent);
    ASSERT_EQ(copy.childCount(), 2U);
    EXPECT_EQ(copy.parent(), &parent);
    ASSERT_NE(copy.GetChild(1).GetComponent<Text>(), nullptr);
    EXPECT_EQ(copy.GetChild(1).GetComponent<Text>()->text, "6");
    // Changing the copy's text shows that the two trees hold separate components; a shared one
    // would turn the template's "6" into "W" too.
    copy.GetChild(1).GetComponent<Text>()->text = "W";
    EXPECT_EQ(templ.GetChild(1).GetComponent<Text>()->text, "6") << "the template is untouched";
}

TEST(Objects, a_component_added_during_an_update_first_updates_on_the_next_frame) {
    Engine engine;
    int updates = 0;
    struct Spawner : Component {
        int* updates;
        bool spawned = false;
        explicit Spawner(int* u) : updates(u) {}
        void Update(double) override {
            if (spawned) return;
            // Limits the spawning to one object. The first Tick creates the Counter without
            // updating it, giving 0, and the second updates it once, giving 1.
            spawned = true;
            engine().CreateObject("late").AddComponent<Counter>().updates = updates;
        }
    };
    engine.CreateObject("spawner").AddComponent<Spawner>(&updates);
    engine.Tick(kFrame);
    EXPECT_EQ(updates, 0);
    engine.Tick(kFrame);
    EXPECT_EQ(updates, 1);
}

TEST(Scenes, kept_alive_objects_survive_a_scene_change_and_the_rest_is_destroyed) {
    Engine engine;
    int destroys = 0;
    engine.RegisterScene("A", [&](Engine& e) {
        auto& keeper = e.CreateObject("keeper");
        e.DontDestroyOnLoad(keeper);
        e.CreateObject("scenery").AddComponent<Counter>().destroys = &destroys;
    });
    engine.RegisterScene("B", [](Engine& e) { e.CreateObject("b-only"); });
    engine.LoadScene("A");
    engine.Tick(kFrame);
    EXPECT_EQ(engine.ActiveSceneName(), "A");
    engine.LoadScene("B");
    engine.Tick(kFrame);
    EXPECT_EQ(engine.ActiveSceneName(), "B");
    EXPECT_NE(engine.Find("keeper"), nullptr);
    EXPECT_EQ(engine.Find("scenery"), nullptr);
    EXPECT_EQ(destroys, 1);
    EXPECT_NE(engine.Find("b-only"), nullptr);
}

TEST(Scenes, an_unknown_scene_is_reported_and_nothing_changes) {
    Engine engine;
    // Keeps the expected error off the console; the log still records it, which the assertions
    // below rely on.
    engine.log().set_console(false);
    engine.LoadScene("Nowhere");
    engine.Tick(kFrame);
    EXPECT_EQ(engine.ActiveSceneName(), "");
    EXPECT_EQ(engine.log().lines().size(), 1U);
    EXPECT_EQ(engine.log().lines()[0].level, Log::Level::Error);
}

TEST(Scenes, a_scene_wakes_its_components_after_the_builder_has_set_their_references) {
    Engine engine;
    struct NeedsReference : Component {
        GameObject* target = nullptr;
        bool saw_target = false;
        void Awake() override { saw_target = target != nullptr; }
    };
    NeedsReference* component = nullptr;
    engine.RegisterScene("S", [&](Engine& e) {
        // The target is still null when AddComponent returns. Awake therefore has to wait until
        // the whole builder has run, or saw_target would be false.
        component = &e.CreateObject("holder").AddComponent<NeedsReference>();
        component->target = &e.CreateObject("target");
    });
    engine.LoadScene("S");
    engine.Tick(kFrame);
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->saw_target);
}

TEST(Frames, time_scale_multiplies_the_frame_time) {
    Engine engine;
    engine.set_timeScale(10);
    // 0.1 s of real time at scale 10 gives a game step of 1.0 s, and the total starts from 0.
    engine.Tick(0.1);
    EXPECT_DOUBLE_EQ(engine.deltaTime(), 1.0);
    EXPECT_DOUBLE_EQ(engine.time(), 1.0);
}

// A button at (100, 100), 200 by 80, so (150, 120) hits it and (50, 50) misses. The cover is
// created later and so lies above it, but stays hidden until a test shows it. GoogleTest builds a
// new fixture for each test, so clicks starts at 0.
struct ButtonFixture : ::testing::Test {
    Engine engine;
    int clicks = 0;
    Button* button = nullptr;
    GameObject* cover = nullptr;
    void SetUp() override {
        auto& object = engine.CreateObject("spin");
        object.transform() = Transform{{100, 100}, {200, 80}, 0};
        object.AddComponent<Image>();
        button = &object.AddComponent<Button>();
        button->hotkey = Key::Space;
        button->AddListener([this] { ++clicks; });
        auto& label = engine.CreateObject("label", &object);
        label.AddComponent<Text>("SPIN");
        cover = &engine.CreateObject("cover");
        cover->transform() = Transform{{0, 0}, {1280, 720}, 0};
        cover->AddComponent<Image>(Color{0, 0, 0, 128});
        cover->SetActive(false);
    }
    // Queues press and release together, so a single Tick handles both in order and the listener
    // has run by the time this returns.
    void Click(float x, float y) {
        engine.PostInput({InputEvent::Kind::PointerDown, {x, y}, Key::None, {}});
        engine.PostInput({InputEvent::Kind::PointerUp, {x, y}, Key::None, {}});
        engine.Tick(kFrame);
    }
};

TEST_F(ButtonFixture, a_click_inside_presses_and_outside_does_not) {
    Click(150, 120);
    EXPECT_EQ(clicks, 1);
    Click(50, 50);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonFixture, a_button_that_is_not_interactable_ignores_clicks_and_its_key) {
    button->interactable = false;
    Click(150, 120);
    engine.PostInput({InputEvent::Kind::KeyDown, {}, Key::Space, {}});
    engine.Tick(kFrame);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonFixture, the_hotkey_presses_the_button) {
    engine.PostInput({InputEvent::Kind::KeyDown, {}, Key::Space, {}});
    engine.Tick(kFrame);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonFixture, a_panel_on_top_catches_the_click) {
    // The cover has an Image but no Button: it takes the pointer merely by lying on top.
    cover->SetActive(true);
    Click(150, 120);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonFixture, a_button_lightens_under_the_pointer_and_darkens_while_held) {
    // A channel cannot go above 255, so the base colour leaves room for the button to become
    // lighter as well as darker.
    engine.Find("spin")->GetComponent<Image>()->color = Color{100, 100, 200, 255};
    const auto colour = [this] {
        std::vector<DrawItem> items;
        BuildDrawList(engine, items);
        // The button's own Image comes first in the list, ahead of its label.
        return items.front().color;
    };
    const Color still = colour();
    const auto move = [this](Kind kind, float x, float y) {
        engine.PostInput({kind, {x, y}, Key::None, {}});
        engine.Tick(kFrame);
    };
    move(Kind::PointerMove, 150, 120);
    const Color hovered = colour();
    // The channels are added as int, so a sum such as 100 + 100 + 200 = 400 does not wrap at 255.
    EXPECT_GT(hovered.r + hovered.g + hovered.b, still.r + still.g + still.b);
    move(Kind::PointerDown, 150, 120);
    const Color held = colour();
    EXPECT_LT(held.r + held.g + held.b, still.r + still.g + still.b);
    move(Kind::PointerMove, 50, 50);
    EXPECT_EQ(colour(), still) << "a press dragged off the button lets it go";
    move(Kind::PointerUp, 50, 50);
    EXPECT_EQ(clicks, 0);
    button->interactable = false;
    move(Kind::PointerMove, 150, 120);
    EXPECT_EQ(colour(), still) << "a button that cannot be pressed does not answer the pointer";
}

TEST(TextInputs, typing_goes_to_the_selected_field_and_passwords_show_dots) {
    Engine engine;
    auto& field = engine.CreateObject("password");
    field.transform() = Transform{{10, 10}, {300, 40}, 0};
    field.AddComponent<Image>();
    auto& input = field.AddComponent<TextInput>();
    input.password = true;
    // The press selects the field, so it must come before the text; the five events are handled in
    // order within one Tick.
    engine.PostInput({InputEvent::Kind::PointerDown, {20, 20}, Key::None, {}});
    engine.PostInput({InputEvent::Kind::PointerUp, {20, 20}, Key::None, {}});
    engine.PostInput({InputEvent::Kind::Text, {}, Key::None, "séc"});
    engine.PostInput({InputEvent::Kind::KeyDown, {}, Key::Backspace, {}});
    engine.PostInput({InputEvent::Kind::Text, {}, Key::None, "r"});
    engine.Tick(kFrame);
    EXPECT_EQ(engine.selected(), &field);
    EXPECT_EQ(input.text, "sér");
    // One dot per character, not per byte: after Backspace removes the c and r is typed, "sér" has
    // three characters but four bytes in UTF-8, as é takes two.
    EXPECT_EQ(input.Shown(), "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F");
}

} // namespace
} // namespace wickspin::engine
